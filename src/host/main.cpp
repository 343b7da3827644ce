#include "app_loader.h"
#include "core/build_settings.h"
#include "core/log.h"
#include "first_frame_marker.h"
#include "host_facilities.h"
#include "host_window.h"
#include "platform/folders.h"
#include "platform/host_process.h"
#include "platform/single_instance.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Before QApplication, which takes its own options out of argv.
    std::vector<std::string> arguments = platform::entryArguments(argc, argv);

    const std::unique_ptr<SingleInstance> guard = SingleInstance::create();
    if (guard->acquire() == SingleInstance::Role::second) {
        platform::openDiagnosticsConsole();
        applog::line(u"[Host]",
            guard->handedOver()
                ? QStringLiteral("already running: handed over to the running instance, which shows its window")
                : QStringLiteral("already running, but the running instance did not answer; nothing was shown"));
        return 0;
    }

    platform::prepareHostProcess();
    QApplication application(argc, argv);
    // The version resource's names: they make the application-support folder.
    QCoreApplication::setOrganizationName(buildsettings::companyName);
    QCoreApplication::setApplicationName(buildsettings::productName);
    // The window hides to the tray; closing a dialog meanwhile must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    HostWindow window;
    FirstFrameMarker::watch(&window);
    guard->serve(&window, [&window] { window.showFromHandOver(); });
    // The system would release these with the process; an end of our own gives them up in order,
    // while the application still exists.
    const auto finish = [&guard](int code) {
        platform::finishHostProcess();
        guard->release();
        return code;
    };

    const AppLibrary app = loadAppLibrary(Folders::data());
    if (!app.entry) {
        applog::line(u"[Host]", app.error);
        return finish(1);
    }
    HostFacilities facilities(&window, std::move(arguments));
    if (app.entry(&facilities.api()) != 0) {
        applog::line(u"[Host]", QStringLiteral("the app library did not start"));
        return finish(1);
    }
    window.setQuitWhenClosed(true);
    const int code = application.exec();
    // Objects handed to deleteLater in the last moments (a request's network manager, whose thread
    // would otherwise still run while the process exits) go while the application still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return finish(code);
}

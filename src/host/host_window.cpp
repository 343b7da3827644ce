#include "host_window.h"

#include "core/log.h"
#include "platform/host_process.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QCoreApplication>

namespace {

// Assistive technology sees the main window as a window named by its title, not as a bare pane.
QAccessibleInterface* hostWindowFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("HostWindow") || !object || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

} // namespace

HostWindow::HostWindow()
{
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(hostWindowFactory);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    setWindowTitle(QString::fromLatin1(title));
    setGeometry(10, 10, 1280, 720);
    platform::applyCaptionTheme(this);
}

void HostWindow::showFromHandOver()
{
    applog::line(u"[Host]", QStringLiteral("show requested by a second start"));
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void HostWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // exit(), not quit(): quit() first asks every window to close again.
    if (event->isAccepted() && quitWhenClosed_)
        QCoreApplication::exit(0);
}

bool HostWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    if (platform::isCaptionThemeChange(eventType, message))
        platform::applyCaptionTheme(this);
    return QWidget::nativeEvent(eventType, message, result);
}

// A stand-in app library for the host's tests: it reports what it was handed and shows the
// window. With QV_STUB_QUIT set it ends the program right away.
#include "main/host_api.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <string>

extern "C" __attribute__((visibility("default"))) int quorvi_app_main(const QuorviHostApi* host)
{
    if (!host || host->abiVersion != quorviHostAbiVersion)
        return 1;
    std::string args;
    for (int i = 0; i < host->argc; ++i)
        args += "[" + std::string(host->argv[i]) + "]";
    const bool complete = host->window && host->secureStore && host->screen && host->tray && host->urlLauncher
        && host->share && host->webView && host->windowManager;
    std::fprintf(stderr, "[StubApp] started args=%s facilities=%s\n", args.c_str(), complete ? "7" : "missing");
    std::fflush(stderr);
    host->window->show();
    if (qEnvironmentVariableIsSet("QV_STUB_QUIT"))
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    return 0;
}

#include "l10n/tr.h"
#include "main/host_api.h"

#include <QWidget>

#if defined(_WIN32)
#define QUORVI_EXPORT __declspec(dllexport)
#else
#define QUORVI_EXPORT __attribute__((visibility("default")))
#endif

extern "C" QUORVI_EXPORT int quorvi_app_main(const QuorviHostApi* host)
{
    if (!host || host->abiVersion != quorviHostAbiVersion || !host->window)
        return 1;
    QWidget* window = host->window;
    window->setWindowTitle(l10n::tr(u"曜禾云加速"));
    window->resize(1000, 720);
    window->show();
    return 0;
}

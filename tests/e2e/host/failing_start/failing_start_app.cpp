// The program's app library with one step of its start-up made to fail: reading the stored TUN
// flag throws, at once or (with QV_FAIL_IN_LOOP set) once the event loop runs. Every other step
// is the program's own.
#include "core/async.h"
#include "core/errors.h"
#include "main/app_main.h"
#include "main/host_api.h"
#include "main/startup_services.h"

#include <QThread>

#include <cstdio>
#include <memory>

namespace {

class FailingTunState final : public StartupServices {
public:
    QCoro::Task<> loadTunState() override
    {
        if (qEnvironmentVariableIsSet("QV_FAIL_IN_LOOP"))
            co_await async::delay(std::chrono::milliseconds(1));
        std::fprintf(stderr, "[FailingStart] loop running=%d\n", QThread::currentThread()->loopLevel() > 0 ? 1 : 0);
        std::fflush(stderr);
        throw PlainException(QStringLiteral("stored TUN flag unreadable"));
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) int quorvi_app_main(const QuorviHostApi* host)
{
    return appmain::run(host, std::make_unique<FailingTunState>());
}

#include "main/app_main.h"
#include "main/host_api.h"

#if defined(_WIN32)
#define QUORVI_EXPORT __declspec(dllexport)
#else
#define QUORVI_EXPORT __attribute__((visibility("default")))
#endif

extern "C" QUORVI_EXPORT int quorvi_app_main(const QuorviHostApi* host)
{
    return appmain::run(host);
}

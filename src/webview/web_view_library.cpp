#include "web_view_library.h"
#include "web_engine_view_factory.h"

#if defined(_WIN32)
#define QUORVI_EXPORT __declspec(dllexport)
#else
#define QUORVI_EXPORT __attribute__((visibility("default")))
#endif

extern "C" QUORVI_EXPORT WebViewFactory* quorvi_web_view_factory(int abiVersion)
{
    if (abiVersion != quorviWebViewAbiVersion)
        return nullptr;
    static WebEngineViewFactory factory;
    return &factory;
}

#include "platform/system_proxy.h"

#include "platform/process_runner.h"

namespace {
SystemProxy* installed = nullptr;

SystemProxy& systemProxy()
{
    static std::unique_ptr<SystemProxy> proxy = SystemProxy::createSystem(ProcessRunner::instance());
    return *proxy;
}
} // namespace

SystemProxy& SystemProxy::instance()
{
    return installed ? *installed : systemProxy();
}
void SystemProxy::setInstance(SystemProxy* proxy)
{
    installed = proxy;
}

#include "platform/packaged_cores.h"

QStringList PackagedCores::names()
{
    return {QStringLiteral("v2ray")};
}

QStringList PackagedCores::folders()
{
    return {};
}

#include "platform/packaged_cores.h"

QStringList PackagedCores::names()
{
    return {};
}

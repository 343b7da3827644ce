#include "panel/user_agent_utils.h"

#include "platform/os_name.h"

namespace {
QString build()
{
    QString os = QString::fromLatin1(platform::osName());
    if (!os.isEmpty())
        os[0] = os[0].toUpper();
    return QStringLiteral("Velor/1.0 (") + os + u')';
}
} // namespace

const QString& UserAgentUtils::userAgent()
{
    static const QString agent = build();
    return agent;
}

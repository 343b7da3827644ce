#include "panel/invite_link.h"

#include <QUrl>

QString withoutTrailingSlash(QString text)
{
    if (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

QString inviteLink(const QString& base, const QString& code)
{
    return inviteLinkOn(withoutTrailingSlash(base), code);
}

QString inviteLinkOn(const QString& base, const QString& code)
{
    return base + QStringLiteral("/#/register?code=") + QString::fromLatin1(QUrl::toPercentEncoding(code, "!~*'()"));
}

#include "core/log.h"

#include <QUrl>

#include <cstdio>

namespace applog {
namespace {
Sink& sink()
{
    static Sink s;
    return s;
}

void emitLine(const QString& text)
{
    if (const Sink& s = sink()) {
        s(text);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}
} // namespace

void line(QStringView tag, const QString& message)
{
    QString text;
    text.reserve(tag.size() + message.size() + 3);
    if (tag.startsWith(u'['))
        text += tag;
    else
        text += u'[' + tag.toString() + u']';
    text += u' ';
    text += message;
    emitLine(text);
}

void plain(const QString& message)
{
    emitLine(message);
}

QString safeUrl(const QString& url)
{
    QUrl u(url);
    if (!u.isValid())
        return QStringLiteral("<invalid address>");
    return u.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

void setSink(Sink s)
{
    sink() = std::move(s);
}

} // namespace applog

#include "engine/connection_log.h"

#include "core/clock.h"
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace connectionlog {

QString redact(const QString& text)
{
    using RE = QRegularExpression;
    static const RE uuid(QStringLiteral("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}"));
    static const RE bearer(QStringLiteral("bearer\\s+\\S+"), RE::CaseInsensitiveOption);
    static const RE parameter(QStringLiteral("(token|password|uuid|auth_data|pbk|sid|publicKey|shortId|private[_-]?key|"
                                             "secret[_-]?key|pre[_-]?shared[_-]?key)=\\S+"),
        RE::CaseInsensitiveOption);
    // "password": "…" and the like, as JSON and core documents write them.
    static const RE jsonMember(
        QStringLiteral("\"([A-Za-z_-]*(?:token|password|uuid|auth_data|auth|pbk|sid|publicKey|"
                       "shortId|private[_-]?key|secret[_-]?key|pre[_-]?shared[_-]?key|id))\"\\s*:"
                       "\\s*\"(?:[^\"\\\\]|\\\\.)*\""),
        RE::CaseInsensitiveOption);
    // Subscription tokens in the path ("/s/<token>", "/api/v1/client/subscribe/<token>").
    static const RE pathToken(QStringLiteral("(/(?:s|sub|subscribe|link)/)[^/\\s?#\"]+"), RE::CaseInsensitiveOption);
    static const RE longHex(QStringLiteral("\\b[0-9a-fA-F]{32,}\\b"));
    static const RE breaks(QStringLiteral("[\\r\\n]+"));

    QString out = text;
    out.replace(uuid, QStringLiteral("[id]"));
    out.replace(bearer, QStringLiteral("bearer [redacted]"));
    out.replace(parameter, QStringLiteral("\\1=[redacted]"));
    out.replace(jsonMember, QStringLiteral("\"\\1\":\"[redacted]\""));
    out.replace(pathToken, QStringLiteral("\\1[redacted]"));
    out.replace(longHex, QStringLiteral("[redacted]"));
    out.replace(breaks, QStringLiteral(" "));
    return out;
}

QString path()
{
    return QDir(Folders::appSupport()).filePath(QStringLiteral("velor.log"));
}

} // namespace connectionlog

QCoro::Task<> logConnectError(QString text)
{
    try {
        const QString file = connectionlog::path();
        const QString line = u'[' + Clock::now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
            + QStringLiteral("] ") + connectionlog::redact(text) + u'\n';
        // A plain append: a crash may cut the last line, but the lines before it stay.
        QFile out(file);
        if (Folders::openForAppend(out)) {
            out.write(line.toUtf8());
            out.flush();
        }
    } catch (...) {
        // The log must never get in the way of the connect it reports.
    }
    co_return;
}

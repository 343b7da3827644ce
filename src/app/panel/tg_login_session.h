#pragma once

#include "core/json.h"

#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <optional>

// A Telegram sign-in session as the panel created it: the session token, the sign-in bot, the https
// link that opens the bot, and the seconds the session lives.
class TgLoginSession final {
public:
    TgLoginSession(QString token, QString botUsername, QString botUrl, qint64 expiresIn);

    const QString& token() const { return token_; }
    // Without "@"; may be empty.
    const QString& bot_username() const { return botUsername_; }
    const QString& botUrl() const { return botUrl_; }
    // Always above 0.
    qint64 expires_in() const { return expiresIn_; }

    // 16 to 48 letters, digits or underscores.
    static const QRegularExpression& tokenRe();

    // The panel's answer (its "data" when that is an object). A missing bot link is built on the
    // messenger's short-link host; a lifetime that is missing, not an integer or not above 0 is
    // 300 s. The link is https, or http on the local origin the program was aimed at. FormatError
    // "bad token" or "bad bot_url".
    static TgLoginSession parse(const Json& answer);

    // "tg://resolve?domain=<bot>&start=<start>" for the messenger app, when the bot is known and
    // the bot link carries a "start" parameter; else none.
    std::optional<QUrl> appUri() const;

private:
    QString token_;
    QString botUsername_;
    QString botUrl_;
    qint64 expiresIn_;
};

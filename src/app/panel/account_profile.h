#pragma once

#include "core/json.h"

#include <QRegularExpression>
#include <QString>

// The account as the security page shows it.
class AccountProfile final {
public:
    // From a panel answer: its "data" when that is an object, else the answer itself.
    static AccountProfile fromJson(const Json& answer);

    const QString& accountId() const { return accountId_; }
    const QString& username() const { return username_; }
    // Empty when no real address is bound (none, or only the placeholder of a Telegram account).
    const QString& email() const { return email_; }
    bool hasPassword() const { return hasPassword_; }
    bool telegramBound() const { return telegramBound_; }

    // "^[^@\s]+@[^@\s]+\.[^@\s]+$", case-sensitive.
    static const QRegularExpression& emailRe();
    // "^(?=.*[A-Za-z])[A-Za-z0-9_]{3,24}$": 3 to 24 ASCII letters, digits or underscores, one a letter.
    static const QRegularExpression& usernameRe();

    static bool isValidUsername(const QString& text);
    // The whole text matches emailRe (a trailing line break does not pass).
    static bool isValidEmail(const QString& text);
    // An address at the mail domain the panel gives Telegram-only accounts, in any letter case.
    static bool isPlaceholderAddress(const QString& address);

private:
    static QString textOf(const Json* value);
    static bool truthOf(const Json* value, bool fallback);

    QString accountId_;
    QString username_;
    QString email_;
    bool hasPassword_ = true;
    bool telegramBound_ = false;
};

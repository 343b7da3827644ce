#pragma once

#include "core/json.h"

#include <QString>

// The part of the user's data that the account page shows.
class UserInfo final {
public:
    static UserInfo fromJson(const Json& map);

    const QString& email() const { return email_; }
    // In fen.
    qint64 balance() const { return balance_; }

private:
    QString email_;
    qint64 balance_ = 0;
};

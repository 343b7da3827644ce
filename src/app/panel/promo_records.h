#pragma once

// The list entries of the promotion centre. Amounts in fen, times in Unix seconds (0 when missing).

#include "core/json.h"

#include <QString>

// One commission earned.
class PromoRecord final {
public:
    static PromoRecord fromJson(const Json& map);

    // The referral level, 1 when missing.
    qint64 level() const { return level_; }
    // The user the commission came from.
    const QString& from() const { return from_; }
    qint64 order_amount() const { return orderAmount_; }
    qint64 amount() const { return amount_; }
    qint64 created_at() const { return createdAt_; }

private:
    qint64 level_ = 1;
    QString from_;
    qint64 orderAmount_ = 0;
    qint64 amount_ = 0;
    qint64 createdAt_ = 0;
};

// One invited user.
class Invitee final {
public:
    static Invitee fromJson(const Json& map);

    const QString& email() const { return email_; }
    qint64 created_at() const { return createdAt_; }
    bool has_paid() const { return hasPaid_; }

private:
    QString email_;
    qint64 createdAt_ = 0;
    bool hasPaid_ = false;
};

#pragma once

// The records of the panel's invite answers. Times in Unix seconds (0 when missing).

#include "core/json.h"
#include "core/json_readers.h"

#include <QList>
#include <QString>

// One invite code.
class InviteCode final {
public:
    static InviteCode fromJson(const Json& map);

    const QString& code() const { return code_; }
    qint64 created_at() const { return createdAt_; }

private:
    QString code_;
    qint64 createdAt_ = 0;
};

// The panel's five invite statistics, by position; the numbers stay as the panel sends them.
class InviteStat final {
public:
    // Fewer than five elements (or no list) give 0 everywhere; elements after the fifth are ignored.
    static InviteStat fromList(const Json& list);

    qint64 registeredCount() const { return registeredCount_; }
    Number totalCommission() const { return totalCommission_; }
    Number pendingCommission() const { return pendingCommission_; }
    // In percent.
    Number commissionRate() const { return commissionRate_; }
    Number availableCommission() const { return availableCommission_; }

private:
    qint64 registeredCount_ = 0;
    Number totalCommission_;
    Number pendingCommission_;
    Number commissionRate_;
    Number availableCommission_;
};

// The invite fetch: the user's codes and statistics.
class InviteFetchData final {
public:
    // TypeError when "codes" or "stat" is no list or a code is no object.
    static InviteFetchData fromJson(const Json& map);

    const QList<InviteCode>& codes() const { return codes_; }
    const InviteStat& stat() const { return stat_; }

private:
    QList<InviteCode> codes_;
    InviteStat stat_;
};

// One commission entry of the invite details. Status 0 awaits confirmation, 1 is being paid out,
// 2 is valid, 3 invalid.
class InviteDetail final {
public:
    static InviteDetail fromJson(const Json& map);

    // 0 when the panel sends none; hasCommissionStatus() tells the two apart.
    qint64 commission_status() const { return commissionStatus_; }
    bool hasCommissionStatus() const { return hasCommissionStatus_; }
    // "commission_balance", else the "get_amount" that v2board's details list carries.
    Number commission_balance() const { return commissionBalance_; }
    qint64 created_at() const { return createdAt_; }

private:
    qint64 commissionStatus_ = 0;
    bool hasCommissionStatus_ = false;
    Number commissionBalance_;
    qint64 createdAt_ = 0;
};

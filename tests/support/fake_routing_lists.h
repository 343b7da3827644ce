#pragma once

#include "core/json.h"
#include "support/fake_panel.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace tst {

// The routing-list endpoint ("/user/routing-lists") as a panel with that extension serves it,
// installed into a FakePanel's route table. Per account it keeps a revision counter, the records
// (by id, or by key when the id is empty) and both list switches, each with the revision at which it
// last changed; the newer version wins (updatedAt, then deviceId, then id), as on the devices.
//
// GET ?since=N answers the records changed after N, or all of them with "full": true for N = 0 (or
// a revision it does not know); POST with the current revision merges and echoes the winning
// versions of what was sent, with a stale one it answers 409 and the changes since that revision.
// Every answer carries "account", "revision" and "serverTime" (the program's clock plus clockSkewMs).
// Faults go through the panel's own reply()/script() on the route.
class FakeRoutingLists {
public:
    static constexpr const char* route = "/user/routing-lists";

    // Installs both methods (again after panel.resetRoutes()).
    explicit FakeRoutingLists(FakePanel& panel);
    void install();

    // Credentials (the "Authorization" value) and the account each one signs in; the panel's own
    // auth data always stands for its e-mail address. Unknown credentials are answered 403.
    void addCredential(const QString& authData, const QString& account);
    QString accountOf(const QString& authData) const;

    struct Record {
        Json wire;
        qint64 changedAt = 0;
    };
    struct Switch {
        Json wire;
        qint64 changedAt = 0;
    };
    struct Lists {
        qint64 revision = 0;
        QList<Record> records;
        QHash<QString, qsizetype> index;
        QMap<QString, Switch> switches;
    };
    Lists& lists(const QString& account);
    // The stored wire records of an account, in order.
    QList<Json> records(const QString& account) const;
    // "list:kind:value" of every key whose newest version is live, sorted.
    QStringList liveKeys(const QString& account) const;

    // What another device pushes: merged in one new revision. Gives the revision.
    qint64 push(const QString& account, const QList<Json>& records, const Json& switches = Json::object());
    // Puts raw records in as they are, without any check (broken ones included), in one new revision.
    qint64 seedRaw(const QString& account, const QList<Json>& records);

    qint64 clockSkewMs = 0;
    // Runs after each GET has been answered (another device pushing meanwhile, say).
    std::function<void(const PanelRequest&)> afterGet;
    // Replaces the "account" member of every answer (a JSON value of any type; null leaves it out).
    std::optional<Json> accountOverride;

private:
    PanelReply handleGet(const PanelRequest& request);
    PanelReply handlePost(const PanelRequest& request);
    std::optional<QString> accountFor(const PanelRequest& request) const;
    Json answer(const QString& account, qint64 since, bool full) const;
    // Merges one record or switch; true when the stored version changed.
    bool mergeRecord(Lists& l, const Json& wire, qint64 revision);
    bool mergeSwitch(Lists& l, const QString& name, const Json& wire, qint64 revision);
    PanelReply wrap(int status, const Json& data) const;

    FakePanel& panel_;
    QHash<QString, QString> credentials_;
    QHash<QString, Lists> accounts_;
};

} // namespace tst

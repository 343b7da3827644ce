#include "support/fake_routing_lists.h"

#include "core/clock.h"

#include <algorithm>
#include <tuple>

namespace tst {

namespace {
std::string textMember(const Json& o, const char* key)
{
    const Json* v = json::member(o, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

qint64 timeMember(const Json& o)
{
    const Json* v = json::member(o, "updatedAt");
    return v && v->is_number() ? qint64(v->get<double>()) : 0;
}

// The panel's own ordering of two versions, written apart from the program's.
auto version(const Json& o)
{
    return std::make_tuple(timeMember(o), textMember(o, "deviceId"), textMember(o, "id"));
}

QString identity(const Json& wire)
{
    const std::string id = textMember(wire, "id");
    if (!id.empty())
        return QStringLiteral("id:") + json::fromStd(id);
    return QStringLiteral("key:") + json::fromStd(textMember(wire, "kind")) + u':'
        + json::fromStd(textMember(wire, "value"));
}
} // namespace

FakeRoutingLists::FakeRoutingLists(FakePanel& panel)
    : panel_(panel)
{
    install();
}

void FakeRoutingLists::install()
{
    panel_.on(QStringLiteral("GET"), QLatin1String(route), [this](const PanelRequest& r) { return handleGet(r); });
    panel_.on(QStringLiteral("POST"), QLatin1String(route), [this](const PanelRequest& r) { return handlePost(r); });
}

void FakeRoutingLists::addCredential(const QString& authData, const QString& account)
{
    credentials_.insert(authData, account);
}

QString FakeRoutingLists::accountOf(const QString& authData) const
{
    if (authData == panel_.account.authData)
        return panel_.account.email;
    return credentials_.value(authData);
}

std::optional<QString> FakeRoutingLists::accountFor(const PanelRequest& request) const
{
    const auto auth = request.header("Authorization");
    if (!auth || auth->isEmpty())
        return std::nullopt;
    const QString a = QString::fromUtf8(*auth);
    if (a == panel_.account.authData && panel_.account.signedIn)
        return panel_.account.email;
    if (const auto it = credentials_.constFind(a); it != credentials_.constEnd())
        return *it;
    return std::nullopt;
}

FakeRoutingLists::Lists& FakeRoutingLists::lists(const QString& account)
{
    return accounts_[account];
}

QList<Json> FakeRoutingLists::records(const QString& account) const
{
    QList<Json> out;
    for (const Record& r : accounts_.value(account).records)
        out << r.wire;
    return out;
}

QStringList FakeRoutingLists::liveKeys(const QString& account) const
{
    // Records of one key under several ids (made on two devices before they met) stand for one entry:
    // its newest version.
    QMap<std::string, Json> newest;
    for (const Record& r : accounts_.value(account).records) {
        const std::string key = textMember(r.wire, "kind") + ":" + textMember(r.wire, "value");
        const auto it = newest.find(key);
        if (it == newest.end() || version(*it) < version(r.wire))
            newest.insert(key, r.wire);
    }
    QStringList out;
    for (const Json& w : newest) {
        const Json* d = json::member(w, "deleted");
        if (d && d->is_boolean() && d->get<bool>())
            continue;
        out << json::fromStd(textMember(w, "list") + ":" + textMember(w, "kind") + ":" + textMember(w, "value"));
    }
    out.sort();
    return out;
}

bool FakeRoutingLists::mergeRecord(Lists& l, const Json& wire, qint64 revision)
{
    const QString id = identity(wire);
    const auto it = l.index.constFind(id);
    if (it == l.index.constEnd()) {
        l.records << Record {wire, revision};
        l.index.insert(id, l.records.size() - 1);
        return true;
    }
    Record& stored = l.records[*it];
    if (!(version(stored.wire) < version(wire)))
        return false;
    stored = Record {wire, revision};
    return true;
}

bool FakeRoutingLists::mergeSwitch(Lists& l, const QString& name, const Json& wire, qint64 revision)
{
    if (!wire.is_object())
        return false;
    const auto it = l.switches.constFind(name);
    if (it != l.switches.constEnd() && !(version(it->wire) < version(wire)))
        return false;
    l.switches.insert(name, Switch {wire, revision});
    return true;
}

qint64 FakeRoutingLists::push(const QString& account, const QList<Json>& records, const Json& switches)
{
    Lists& l = lists(account);
    const qint64 next = l.revision + 1;
    bool changed = false;
    for (const Json& r : records)
        changed = mergeRecord(l, r, next) || changed;
    if (switches.is_object())
        for (auto it = switches.begin(); it != switches.end(); ++it)
            changed = mergeSwitch(l, json::fromStd(it.key()), it.value(), next) || changed;
    if (changed)
        l.revision = next;
    return l.revision;
}

qint64 FakeRoutingLists::seedRaw(const QString& account, const QList<Json>& records)
{
    Lists& l = lists(account);
    ++l.revision;
    for (const Json& r : records)
        l.records << Record {r, l.revision};
    return l.revision;
}

Json FakeRoutingLists::answer(const QString& account, qint64 since, bool full) const
{
    const Lists l = accounts_.value(account);
    Json records = Json::array();
    for (const Record& r : l.records)
        if (full || r.changedAt > since)
            records.push_back(r.wire);
    Json switches = Json::object();
    for (auto it = l.switches.cbegin(); it != l.switches.cend(); ++it)
        if (full || it->changedAt > since)
            switches[json::toStd(it.key())] = it->wire;

    Json a = Json::object();
    if (accountOverride) {
        if (!accountOverride->is_null())
            a["account"] = *accountOverride;
    } else {
        a["account"] = json::toStd(account);
    }
    a["revision"] = l.revision;
    a["serverTime"] = Clock::msSinceEpoch() + clockSkewMs;
    if (full)
        a["full"] = true;
    a["records"] = std::move(records);
    a["switches"] = std::move(switches);
    return a;
}

PanelReply FakeRoutingLists::wrap(int status, const Json& data) const
{
    PanelReply r = panel_.ok(data);
    r.status = status;
    return r;
}

PanelReply FakeRoutingLists::handleGet(const PanelRequest& request)
{
    const auto account = accountFor(request);
    if (!account)
        return panel_.unauthenticated();
    bool ok = false;
    const qint64 since = request.queryValue(QStringLiteral("since")).toLongLong(&ok);
    const qint64 revision = accounts_.value(*account).revision;
    const bool full = !ok || since <= 0 || since > revision;
    PanelReply reply = wrap(200, answer(*account, since, full));
    if (afterGet)
        afterGet(request);
    return reply;
}

PanelReply FakeRoutingLists::handlePost(const PanelRequest& request)
{
    const auto account = accountFor(request);
    if (!account)
        return panel_.unauthenticated();
    const auto body = request.json();
    const Json* base = body ? json::member(*body, "baseRevision") : nullptr;
    const Json* records = body ? json::member(*body, "records") : nullptr;
    if (!base || !base->is_number_integer() || !records || !records->is_array())
        return panel_.validation("records", QStringLiteral("The records field is required."));

    Lists& l = lists(*account);
    const qint64 baseRevision = base->get<qint64>();
    if (baseRevision < l.revision)
        return wrap(409, answer(*account, baseRevision, false));

    const Json* switches = json::member(*body, "switches");
    const qint64 next = l.revision + 1;
    bool changed = false;
    for (const Json& r : *records)
        changed = mergeRecord(l, r, next) || changed;
    if (switches && switches->is_object())
        for (auto it = switches->begin(); it != switches->end(); ++it)
            changed = mergeSwitch(l, json::fromStd(it.key()), it.value(), next) || changed;
    if (changed)
        l.revision = next;

    // The accepted versions: what now stands for each thing that was sent.
    Json echoed = Json::array();
    for (const Json& r : *records)
        if (const auto it = l.index.constFind(identity(r)); it != l.index.constEnd())
            echoed.push_back(l.records[*it].wire);
    Json echoedSwitches = Json::object();
    if (switches && switches->is_object())
        for (auto it = switches->begin(); it != switches->end(); ++it)
            if (const auto s = l.switches.constFind(json::fromStd(it.key())); s != l.switches.constEnd())
                echoedSwitches[it.key()] = s->wire;

    Json a = answer(*account, l.revision, false);
    a["records"] = std::move(echoed);
    a["switches"] = std::move(echoedSwitches);
    return wrap(200, a);
}

} // namespace tst

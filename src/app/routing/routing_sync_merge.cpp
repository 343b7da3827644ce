#include "routing/routing_sync_merge.h"

#include "routing/stored_json.h"

#include <QHash>

int RoutingSyncMerge::compare(qint64 updatedAtA, const QString& deviceIdA, const QString& idA, qint64 updatedAtB,
    const QString& deviceIdB, const QString& idB)
{
    if (updatedAtA != updatedAtB)
        return updatedAtA < updatedAtB ? -1 : 1;
    if (const int c = QString::compare(deviceIdA, deviceIdB); c != 0)
        return c < 0 ? -1 : 1;
    const int c = QString::compare(idA, idB);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace {
int compareEntries(const CustomEntry& a, const CustomEntry& b)
{
    return RoutingSyncMerge::compare(a.updatedAt(), a.deviceId(), a.id(), b.updatedAt(), b.deviceId(), b.id());
}
} // namespace

QList<CustomEntry> RoutingSyncMerge::mergeRecords(const QList<CustomEntry>& base, const QList<CustomEntry>& incoming)
{
    // Cells keep every entry at the position where it first appeared; absorbed entries leave an
    // empty cell. The result never holds two entries with one key or one non-empty id, so each maps
    // to at most one cell.
    QList<std::optional<CustomEntry>> cells;
    cells.reserve(base.size() + incoming.size());
    QHash<QString, qsizetype> byId;
    QHash<QString, qsizetype> byKey;

    const auto take = [&](const CustomEntry& item) {
        const QString key = item.key();
        qsizetype matches[2];
        int count = 0;
        if (!item.id().isEmpty())
            if (const auto it = byId.constFind(item.id()); it != byId.constEnd())
                matches[count++] = *it;
        if (const auto it = byKey.constFind(key); it != byKey.constEnd() && (count == 0 || *it != matches[0]))
            matches[count++] = *it;
        if (count == 0) {
            cells << item;
            if (!item.id().isEmpty())
                byId.insert(item.id(), cells.size() - 1);
            byKey.insert(key, cells.size() - 1);
            return;
        }
        if (count == 2 && matches[1] < matches[0])
            std::swap(matches[0], matches[1]);

        const CustomEntry* winner = &item;
        for (int i = 0; i < count; ++i)
            if (compareEntries(*winner, *cells[matches[i]]) < 0)
                winner = &*cells[matches[i]];
        QString id = winner->id();
        if (id.isEmpty()) {
            id = item.id();
            for (int i = 0; i < count && id.isEmpty(); ++i)
                id = cells[matches[i]]->id();
        }
        CustomEntry merged = winner->copyWith({.id = id});

        for (int i = 0; i < count; ++i) {
            const CustomEntry& gone = *cells[matches[i]];
            if (!gone.id().isEmpty())
                byId.remove(gone.id());
            byKey.remove(gone.key());
        }
        for (int i = 1; i < count; ++i)
            cells[matches[i]].reset();
        const qsizetype at = matches[0];
        if (!merged.id().isEmpty())
            byId.insert(merged.id(), at);
        byKey.insert(merged.key(), at);
        cells[at] = std::move(merged);
    };

    for (const CustomEntry& e : base)
        take(e);
    for (const CustomEntry& e : incoming)
        take(e);

    QList<CustomEntry> out;
    out.reserve(cells.size());
    for (auto& s : cells)
        if (s)
            out << std::move(*s);
    return out;
}

ListSwitchState RoutingSyncMerge::mergeSwitch(const ListSwitchState& local, const ListSwitchState& server)
{
    const int c
        = compare(local.updatedAt(), local.deviceId(), QString(), server.updatedAt(), server.deviceId(), QString());
    return c < 0 ? server : local;
}

Json RoutingSyncMerge::recordToWire(const CustomEntry& entry)
{
    Json o = Json::object();
    o["id"] = json::toStd(entry.id());
    o["value"] = json::toStd(entry.value());
    o["kind"] = json::toStd(routing::memberName(entry.kind()));
    o["list"] = entry.action() == RuleAction::direct ? "black" : "white";
    o["enabled"] = entry.enabled();
    if (!entry.note().isEmpty())
        o["note"] = json::toStd(entry.note());
    o["updatedAt"] = entry.updatedAt();
    o["deleted"] = entry.deleted();
    o["deviceId"] = json::toStd(entry.deviceId());
    return o;
}

namespace {
// A text member or absent (empty); false when present with another type.
bool optionalText(const Json& object, std::string_view key, QString& out)
{
    const Json* v = json::member(object, key);
    if (!v)
        return true;
    if (!v->is_string())
        return false;
    out = json::fromStd(v->get_ref<const std::string&>());
    return true;
}
} // namespace

std::optional<CustomEntry> RoutingSyncMerge::recordFromWire(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const Json* list = json::member(value, "list");
    const Json* text = json::member(value, "value");
    const Json* kindName = json::member(value, "kind");
    if (!list || !list->is_string() || !text || !text->is_string() || !kindName || !kindName->is_string())
        return std::nullopt;
    const std::string& listName = list->get_ref<const std::string&>();
    if (listName != "black" && listName != "white")
        return std::nullopt;
    const auto kind = routing::kindFromName(json::fromStd(kindName->get_ref<const std::string&>()));
    if (!kind)
        return std::nullopt;

    QString id, note, deviceId;
    if (!optionalText(value, "id", id) || !optionalText(value, "note", note)
        || !optionalText(value, "deviceId", deviceId))
        return std::nullopt;
    bool enabled = true;
    if (const Json* e = json::member(value, "enabled")) {
        if (!e->is_boolean())
            return std::nullopt;
        enabled = e->get<bool>();
    }
    qint64 updatedAt = 0;
    if (const Json* t = json::member(value, "updatedAt")) {
        if (!t->is_number())
            return std::nullopt;
        updatedAt = routing::stored::truncatedInt(*t);
    }
    const Json* d = json::member(value, "deleted");
    const bool deleted = d && d->is_boolean() && d->get<bool>();
    return CustomEntry(json::fromStd(text->get_ref<const std::string&>()), *kind,
        listName == "black" ? RuleAction::direct : RuleAction::proxy, enabled, std::move(note), updatedAt,
        std::move(id), deleted, std::move(deviceId));
}

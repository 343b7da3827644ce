#include "routing/custom_entry.h"

#include "routing/stored_json.h"

CustomEntry::CustomEntry(QString value, EntryKind kind, RuleAction action, bool enabled, QString note, qint64 updatedAt,
    QString id, bool deleted, QString deviceId)
    : value_(std::move(value))
    , kind_(kind)
    , action_(action)
    , enabled_(enabled)
    , note_(std::move(note))
    , updatedAt_(updatedAt)
    , id_(std::move(id))
    , deleted_(deleted)
    , deviceId_(std::move(deviceId))
{
}

QString CustomEntry::key() const
{
    return routing::memberName(kind_) + u':' + value_;
}

QString CustomEntry::text() const
{
    switch (kind_) {
    case EntryKind::domainFull:
        return QStringLiteral("full:") + value_;
    case EntryKind::domainKeyword:
        return QStringLiteral("keyword:") + value_;
    case EntryKind::domainSuffix:
    case EntryKind::ipCidr:
        break;
    }
    return value_;
}

CustomEntry CustomEntry::copyWith(const Changes& c) const
{
    CustomEntry e = *this;
    if (c.value)
        e.value_ = *c.value;
    if (c.kind)
        e.kind_ = *c.kind;
    if (c.action)
        e.action_ = *c.action;
    if (c.enabled)
        e.enabled_ = *c.enabled;
    if (c.updatedAt)
        e.updatedAt_ = *c.updatedAt;
    if (c.id)
        e.id_ = *c.id;
    if (c.deleted)
        e.deleted_ = *c.deleted;
    if (c.deviceId)
        e.deviceId_ = *c.deviceId;
    return e;
}

namespace {
using routing::stored::member;

// Text member or absent (empty); false when present with another type.
template <typename J>
bool optionalText(const J& object, std::string_view key, QString& out)
{
    const J* v = member(object, key);
    if (!v)
        return true;
    if (!v->is_string())
        return false;
    out = json::fromStd(v->template get_ref<const std::string&>());
    return true;
}
} // namespace

template <typename J>
std::optional<CustomEntry> CustomEntry::read(const J& object)
{
    if (!object.is_object())
        return std::nullopt;
    const J* v = member(object, "v");
    const J* k = member(object, "k");
    const J* a = member(object, "a");
    if (!v || !v->is_string() || !k || !k->is_string() || !a || !a->is_string())
        return std::nullopt;
    const auto kind = routing::kindFromName(json::fromStd(k->template get_ref<const std::string&>()));
    const auto action = routing::actionFromName(json::fromStd(a->template get_ref<const std::string&>()));
    if (!kind || !action)
        return std::nullopt;

    CustomEntry e(json::fromStd(v->template get_ref<const std::string&>()), *kind, *action);
    if (const J* en = member(object, "e")) {
        if (!en->is_boolean())
            return std::nullopt;
        e.enabled_ = en->template get<bool>();
    }
    if (!optionalText(object, "n", e.note_) || !optionalText(object, "id", e.id_)
        || !optionalText(object, "dev", e.deviceId_))
        return std::nullopt;
    if (const J* t = member(object, "t")) {
        if (!t->is_number())
            return std::nullopt;
        e.updatedAt_ = routing::stored::truncatedInt(*t);
    }
    const J* d = member(object, "d");
    e.deleted_ = d && d->is_boolean() && d->template get<bool>();
    return e;
}

std::optional<CustomEntry> CustomEntry::fromJson(const Json& object)
{
    return read(object);
}

std::optional<CustomEntry> CustomEntry::fromJson(const nlohmann::json& object)
{
    return read(object);
}

Json CustomEntry::toJson() const
{
    Json o = json::object(9);
    o["v"] = json::toStd(value_);
    o["k"] = routing::memberNameAscii(kind_);
    o["a"] = routing::memberNameAscii(action_);
    o["e"] = enabled_;
    if (!note_.isEmpty())
        o["n"] = json::toStd(note_);
    o["t"] = updatedAt_;
    if (!id_.isEmpty())
        o["id"] = json::toStd(id_);
    if (deleted_)
        o["d"] = true;
    if (!deviceId_.isEmpty())
        o["dev"] = json::toStd(deviceId_);
    return o;
}

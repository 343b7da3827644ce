#include "routing/routing_settings.h"

#include "routing/stored_json.h"

#include <string>
#include <string_view>

using routing::stored::member;

RoutingSettings RoutingSettings::copyWith(const Changes& c) const
{
    RoutingSettings s = *this;
    if (c.direction)
        s.direction_ = *c.direction;
    if (c.entries)
        s.entries_ = *c.entries;
    if (c.presets)
        s.presets_ = *c.presets;
    if (c.blacklistInGlobal)
        s.blacklistInGlobal_ = *c.blacklistInGlobal;
    if (c.blacklistEnabled)
        s.blacklistEnabled_ = *c.blacklistEnabled;
    if (c.whitelistEnabled)
        s.whitelistEnabled_ = *c.whitelistEnabled;
    if (c.blacklistSwitchUpdatedAt)
        s.blacklistSwitchUpdatedAt_ = *c.blacklistSwitchUpdatedAt;
    if (c.whitelistSwitchUpdatedAt)
        s.whitelistSwitchUpdatedAt_ = *c.whitelistSwitchUpdatedAt;
    return s;
}

QList<CustomEntry> RoutingSettings::liveEntries() const
{
    QList<CustomEntry> out;
    for (const CustomEntry& e : entries_)
        if (!e.deleted())
            out << e;
    return out;
}

QList<CustomEntry> RoutingSettings::activeEntries() const
{
    QList<CustomEntry> out;
    for (const CustomEntry& e : entries_)
        if (isActive(e))
            out << e;
    return out;
}

bool RoutingSettings::presetOn(const RoutingPreset& preset) const
{
    auto it = presets_.constFind(preset.id);
    return it != presets_.constEnd() ? *it : preset.defaultOn;
}

Json RoutingSettings::toJson() const
{
    Json o = json::object(9);
    o["schema"] = 1;
    o["direction"] = routing::memberNameAscii(direction_);
    Json list = Json::array();
    for (const CustomEntry& e : entries_)
        list.push_back(e.toJson());
    o["entries"] = std::move(list);
    Json presets = json::object(std::size_t(presets_.size()));
    for (auto it = presets_.constBegin(); it != presets_.constEnd(); ++it)
        presets[json::toStd(it.key())] = it.value();
    o["presets"] = std::move(presets);
    o["blacklistInGlobal"] = blacklistInGlobal_;
    o["blacklistEnabled"] = blacklistEnabled_;
    o["whitelistEnabled"] = whitelistEnabled_;
    o["blacklistSwitchUpdatedAt"] = blacklistSwitchUpdatedAt_;
    o["whitelistSwitchUpdatedAt"] = whitelistSwitchUpdatedAt_;
    return o;
}

QString RoutingSettings::encode() const
{
    return json::dump(toJson());
}

RoutingSettings RoutingSettings::decode(const QString& text)
{
    return tryDecode(text).value_or(RoutingSettings());
}

// The decode rules: a text that is no JSON object, a list or map of the wrong kind, an element of
// "entries" that is no object, or a switch or time of the wrong kind makes the whole text
// unreadable; an entry that breaks one of its own rules (CustomEntry::fromJson) is skipped; an
// unknown direction reads as outbound, a preset that is no truth value as off, and unknown keys are
// passed over. Times are whole milliseconds (reals truncated, clamped to 64 bits).
std::optional<RoutingSettings> RoutingSettings::tryDecode(const QString& text)
{
    if (text.isEmpty())
        return RoutingSettings();
    // Read without keeping the key order, which nothing here needs: an order-keeping object copies
    // its members each time it grows, and that was most of the decode.
    const QByteArray utf8 = text.toUtf8();
    const std::optional<nlohmann::json> parsed = json::parseUnordered(QByteArrayView(utf8));
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const nlohmann::json& o = *parsed;
    RoutingSettings s;

    if (const auto* d = member(o, "direction"); d && d->is_string())
        s.direction_ = routing::directionFromName(json::fromStd(d->get_ref<const std::string&>()))
                           .value_or(RoutingDirection::outbound);

    if (const auto* list = member(o, "entries")) {
        if (!list->is_array())
            return std::nullopt;
        s.entries_.reserve(qsizetype(list->size()));
        for (const auto& element : *list) {
            if (!element.is_object())
                return std::nullopt;
            if (auto entry = CustomEntry::fromJson(element))
                s.entries_ << std::move(*entry);
        }
    }

    if (const auto* presets = member(o, "presets")) {
        if (!presets->is_object())
            return std::nullopt;
        for (auto it = presets->begin(); it != presets->end(); ++it)
            s.presets_.insert(json::fromStd(it.key()), it.value().is_boolean() && it.value().get<bool>());
    }

    const auto readSwitch = [&](std::string_view key, bool& out) {
        const auto* v = member(o, key);
        if (!v)
            return true;
        if (!v->is_boolean())
            return false;
        out = v->get<bool>();
        return true;
    };
    if (!readSwitch("blacklistInGlobal", s.blacklistInGlobal_) || !readSwitch("blacklistEnabled", s.blacklistEnabled_)
        || !readSwitch("whitelistEnabled", s.whitelistEnabled_))
        return std::nullopt;

    const auto readTime = [&](std::string_view key, qint64& out) {
        const auto* v = member(o, key);
        if (!v)
            return true;
        if (!v->is_number())
            return false;
        out = routing::stored::truncatedInt(*v);
        return true;
    };
    if (!readTime("blacklistSwitchUpdatedAt", s.blacklistSwitchUpdatedAt_)
        || !readTime("whitelistSwitchUpdatedAt", s.whitelistSwitchUpdatedAt_))
        return std::nullopt;
    return s;
}

#include "routing/routing_settings.h"

#include "routing/stored_json.h"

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
    for (const CustomEntry& e : entries_) {
        if (!e.enabled() || e.deleted())
            continue;
        const bool listOn = e.action() == RuleAction::direct ? blacklistEnabled_ : whitelistEnabled_;
        if (listOn)
            out << e;
    }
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
    o["direction"] = json::toStd(routing::memberName(direction_));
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

std::optional<RoutingSettings> RoutingSettings::tryDecode(const QString& text)
{
    if (text.isEmpty())
        return RoutingSettings();
    using J = routing::stored::ReadJson;
    using routing::stored::member;
    const QByteArray utf8 = text.toUtf8();
    const J o = J::parse(utf8.cbegin(), utf8.cend(), nullptr, /*allow_exceptions=*/false);
    if (!o.is_object())
        return std::nullopt;
    RoutingSettings s;

    if (const J* d = member(o, "direction"); d && d->is_string())
        s.direction_ = routing::directionFromName(json::fromStd(d->get_ref<const std::string&>()))
                           .value_or(RoutingDirection::outbound);

    if (const J* list = member(o, "entries")) {
        if (!list->is_array())
            return std::nullopt;
        s.entries_.reserve(qsizetype(list->size()));
        for (const J& element : *list) {
            if (!element.is_object())
                return std::nullopt;
            if (auto entry = CustomEntry::fromJson(element))
                s.entries_ << std::move(*entry);
        }
    }

    if (const J* presets = member(o, "presets")) {
        if (!presets->is_object())
            return std::nullopt;
        for (auto it = presets->begin(); it != presets->end(); ++it)
            s.presets_.insert(json::fromStd(it.key()), it.value().is_boolean() && it.value().get<bool>());
    }

    const auto readSwitch = [&](std::string_view key, bool& out) {
        const J* v = member(o, key);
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
        const J* v = member(o, key);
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

#include "routing/list_switch_state.h"

#include "core/errors.h"
#include "routing/stored_json.h"

ListSwitchState ListSwitchState::fromJson(const Json& value)
{
    ListSwitchState s;
    if (!value.is_object())
        return s;
    const auto present = [&](std::string_view key) -> const Json* {
        const Json* v = json::member(value, key);
        return v && !v->is_null() ? v : nullptr;
    };
    if (const Json* e = present("enabled")) {
        if (!e->is_boolean())
            throw TypeError(QStringLiteral("list switch: \"enabled\" is no bool"));
        s.enabled_ = e->get<bool>();
    }
    if (const Json* t = present("updatedAt")) {
        if (!t->is_number())
            throw TypeError(QStringLiteral("list switch: \"updatedAt\" is no number"));
        s.updatedAt_ = routing::stored::truncatedInt(*t);
    }
    if (const Json* d = present("deviceId")) {
        if (!d->is_string())
            throw TypeError(QStringLiteral("list switch: \"deviceId\" is no text"));
        s.deviceId_ = json::fromStd(d->get_ref<const std::string&>());
    }
    return s;
}

Json ListSwitchState::toJson() const
{
    Json o = Json::object();
    o["enabled"] = enabled_;
    o["updatedAt"] = updatedAt_;
    o["deviceId"] = json::toStd(deviceId_);
    return o;
}

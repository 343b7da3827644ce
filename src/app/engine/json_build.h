#pragma once

#include "core/json.h"

#include <string>
#include <string_view>
#include <utility>

// Building order-keeping JSON objects without copies. An ordered object is a vector of
// (const key, value) pairs, which copies every value deeply whenever it grows; objects built here
// reserve their room first and take their values by move.
namespace jsonbuild {

inline Json object(std::size_t capacity = 8)
{
    Json o(Json::value_t::object);
    o.get_ref<Json::object_t&>().reserve(capacity);
    return o;
}

// o[key] = value, without making the key twice or a null to overwrite.
inline void set(Json& o, std::string_view key, Json value)
{
    auto& members = o.get_ref<Json::object_t&>();
    for (auto& member : members) {
        if (member.first == key) {
            member.second = std::move(value);
            return;
        }
    }
    members.emplace_back(std::string(key), std::move(value));
}

// The UTF-8 form of a text, as QString::toStdString gives it.
inline std::string text(QStringView s)
{
    const QByteArray utf8 = s.toUtf8();
    return std::string(utf8.constData(), std::size_t(utf8.size()));
}

inline void put(Json&) { }

template <typename... Rest>
void put(Json& o, const char* key, Json value, Rest&&... rest)
{
    o.get_ref<Json::object_t&>().emplace_back(key, std::move(value));
    put(o, std::forward<Rest>(rest)...);
}

// obj("a", 1, "b", "x") gives {"a":1,"b":"x"}. The keys must differ: they are not searched.
template <typename... Args>
Json obj(Args&&... args)
{
    Json o = object(sizeof...(Args) / 2);
    put(o, std::forward<Args>(args)...);
    return o;
}

// A list of one value.
inline Json list(Json value)
{
    Json a(Json::value_t::array);
    auto& items = a.get_ref<Json::array_t&>();
    items.reserve(1);
    items.push_back(std::move(value));
    return a;
}

} // namespace jsonbuild

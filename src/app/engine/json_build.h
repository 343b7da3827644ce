#pragma once

#include "core/json.h"

#include <utility>

// Building order-keeping JSON objects without copies. An ordered object is a vector of
// (const key, value) pairs, which copies every value deeply whenever it grows; objects built here
// reserve their room first and take their values by move.
namespace jsonbuild {

inline Json object(std::size_t capacity = 8)
{
    Json o = Json::object();
    o.get_ref<Json::object_t&>().reserve(capacity);
    return o;
}

inline void put(Json&) { }

template <typename... Rest>
void put(Json& o, const char* key, Json value, Rest&&... rest)
{
    o[key] = std::move(value);
    put(o, std::forward<Rest>(rest)...);
}

// obj("a", 1, "b", "x") gives {"a":1,"b":"x"}.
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
    Json a = Json::array();
    a.push_back(std::move(value));
    return a;
}

} // namespace jsonbuild

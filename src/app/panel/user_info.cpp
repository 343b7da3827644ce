#include "panel/user_info.h"

#include "core/json_readers.h"

UserInfo UserInfo::fromJson(const Json& map)
{
    UserInfo info;
    info.email_ = json::asString(json::member(map, "email"));
    info.balance_ = json::asInt(json::member(map, "balance"));
    return info;
}

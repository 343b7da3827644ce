#include "panel/user_info.h"

#include "core/json_readers.h"
#include "panel/record_fields.h"

UserInfo UserInfo::fromJson(const Json& map)
{
    UserInfo info;
    info.email_ = json::asString(json::member(map, "email"));
    info.balance_ = fields::money(map, "balance");
    return info;
}

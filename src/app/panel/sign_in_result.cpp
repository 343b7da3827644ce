#include "panel/sign_in_result.h"

#include "core/json_readers.h"

SignInResult SignInResult::fromAnswer(const Json& answer)
{
    SignInResult result;
    const Json* data = json::member(answer, "data");
    if (data && data->is_string())
        result.understood_ = false;
    if (!data || !data->is_object())
        return result;
    result.token_ = json::asString(json::member(*data, "token"));
    result.authData_ = json::asString(json::member(*data, "auth_data"));
    return result;
}

#include "panel/tg_poll_result.h"

#include "core/json_readers.h"

namespace {
const Json& source(const Json& answer)
{
    const Json* data = json::member(answer, "data");
    return data && data->is_object() ? *data : answer;
}

std::optional<QString> noneIfEmpty(QString text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}
} // namespace

const TgPollResult TgPollResult::pending(TgPollStatus::pending);
const TgPollResult TgPollResult::rejected(TgPollStatus::rejected);
const TgPollResult TgPollResult::expired(TgPollStatus::expired);

TgPollResult::TgPollResult(TgPollStatus status, std::optional<QString> token, std::optional<QString> authData)
    : status_(status)
    , token_(std::move(token))
    , authData_(std::move(authData))
{
}

TgPollResult TgPollResult::parse(const Json& answer)
{
    const Json& m = source(answer);
    const QString status = json::asString(json::member(m, "status")).trimmed().toLower();
    if (status == u"rejected")
        return rejected;
    if (status == u"expired")
        return expired;
    if (status != u"approved")
        return pending;

    const Json& signIn = source(m);
    QString token = json::asString(json::member(signIn, "token"));
    QString auth = json::asString(json::member(signIn, "auth_data"));
    if (token.isEmpty() && auth.isEmpty())
        return expired;
    return TgPollResult(TgPollStatus::approved, noneIfEmpty(std::move(token)), noneIfEmpty(std::move(auth)));
}

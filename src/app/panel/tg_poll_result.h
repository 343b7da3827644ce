#pragma once

#include "core/json.h"
#include "panel/tg_login_types.h"

#include <QString>

#include <optional>

// One poll of a Telegram sign-in session. Only an approved result carries the sign-in.
class TgPollResult final {
public:
    TgPollStatus status() const { return status_; }
    const std::optional<QString>& token() const { return token_; }
    const std::optional<QString>& authData() const { return authData_; }

    // The panel's answer (its "data" when that is an object): "status" "approved", "rejected" or
    // "expired" (any case, blanks around); anything else is pending. An approval without both
    // token and auth data counts as expired.
    static TgPollResult parse(const Json& answer);

    static const TgPollResult pending;
    static const TgPollResult rejected;
    static const TgPollResult expired;

private:
    TgPollResult(TgPollStatus status, std::optional<QString> token = std::nullopt,
        std::optional<QString> authData = std::nullopt);

    TgPollStatus status_;
    std::optional<QString> token_;
    std::optional<QString> authData_;
};

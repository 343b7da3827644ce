#pragma once

#include "core/errors.h"

#include <QString>

#include <optional>

// A refusal by the panel: an answer of status 400 or above, a strict sign-in post answered "fail",
// or a lost token that the one repeat did not cure. Its text is the message alone, never the body.
class V2BoardApiException final : public Error {
public:
    V2BoardApiException(int statusCode, QString message, std::optional<QString> body = std::nullopt);

    // The HTTP status; 400 for a strict post answered "fail".
    int statusCode() const { return statusCode_; }
    // message(): the text for the user.
    // The raw answer text (the answer's JSON text for a strict post); none when the answer was empty.
    const std::optional<QString>& body() const { return body_; }

    const char* typeName() const override { return "V2BoardApiException"; }

private:
    int statusCode_;
    std::optional<QString> body_;
};

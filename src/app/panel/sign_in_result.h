#pragma once

#include "core/json.h"

#include <QString>

// What a sign-in, registration or password-reset answer carries: the subscription token and the
// auth data to store, read from "data" when that is an object (a reset answers {"data": true},
// which carries neither). Values are taken in their text form; a missing one is empty.
class SignInResult final {
public:
    static SignInResult fromAnswer(const Json& answer);

    const QString& token() const { return token_; }
    const QString& authData() const { return authData_; }
    // The answer carries a token or auth data.
    bool signsIn() const { return !token_.isEmpty() || !authData_.isEmpty(); }
    // False when "data" is a text: the body was no JSON document (a web page where the panel's
    // answer was expected, which the transport hands on as text) and was not understood at all.
    bool understood() const { return understood_; }

private:
    bool understood_ = true;
    QString token_;
    QString authData_;
};

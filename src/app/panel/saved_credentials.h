#pragma once

#include <QString>

// What the sign-in form is filled with when it opens.
struct SavedCredentials final {
    bool remember = true;
    QString email;
    QString password;

    bool hasPassword() const { return !password.isEmpty(); }
    friend bool operator==(const SavedCredentials&, const SavedCredentials&) = default;
};

#pragma once

#include "panel/saved_credentials.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

class SecureStore;

// The e-mail address and password of the last password sign-in, kept in the secure store when the
// user ticked "remember password" (the preference "login_remember_password", on unless stored
// off). No operation fails: a failure of the secure store is logged with its type name only (never
// its message, which may echo what was stored) and swallowed.
class CredentialStore final {
public:
    static constexpr const char* rememberKey = "login_remember_password";
    static constexpr const char* emailKey = "login_saved_email";
    static constexpr const char* passwordKey = "login_saved_password";

    // The process-wide secure store.
    CredentialStore();
    // Tests: another store; the caller keeps ownership.
    explicit CredentialStore(SecureStore& store);

    // Switch off: (false, "", ""); else (true, e-mail, password), "" for a missing entry, and both
    // "" when the secure store cannot be read.
    QCoro::Task<SavedCredentials> load();
    // Stores the switch; switching it off deletes the saved pair.
    QCoro::Task<> setRemember(bool remember);
    // After a successful password sign-in: stores the switch, then saves the pair (e-mail first)
    // or deletes it.
    QCoro::Task<> onLoginSucceeded(QString email, QString password, bool remember);
    // Deletes the password, then the e-mail.
    QCoro::Task<> clear();

    // After the signed-in account changed its e-mail in the program: a saved pair whose account
    // was the old address (letter case aside) goes on with the new one, so the next sign-in with
    // it works. A pair of any other account, or none, stays as it is.
    QCoro::Task<> onEmailChanged(QString oldEmail, QString newEmail);
    // After the signed-in account changed its password in the program: a saved pair whose account
    // is one of `accountNames` (what the account signs in with: its e-mail, username or system ID,
    // letter case aside) gets the new password.
    QCoro::Task<> onPasswordChanged(QStringList accountNames, QString newPassword);

private:
    // Writes the changed half of the saved pair; a pair that could not be brought up to date is
    // deleted rather than offered wrong.
    QCoro::Task<> updateSaved(const char* key, QString value);

    SecureStore* store_;
};

#include "panel/credential_store.h"

#include "core/log.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

namespace {
constexpr QStringView tag = u"[CredentialStore]";

void logFailure(const char* what)
{
    applog::line(tag, QString::fromLatin1(what) + failureTypeName(std::current_exception()));
}

bool sameAccount(const QString& a, const QString& b)
{
    return !a.trimmed().isEmpty() && a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

void storeSwitch(bool remember)
{
    // A failing preferences file only loses the switch; the sign-in itself goes on.
    (void)Preferences::instance().setBool(QString::fromLatin1(CredentialStore::rememberKey), remember);
}
} // namespace

CredentialStore::CredentialStore()
    : store_(&SecureStore::instance())
{
}
CredentialStore::CredentialStore(SecureStore& store)
    : store_(&store)
{
}

QCoro::Task<SavedCredentials> CredentialStore::load()
{
    const bool remember = Preferences::instance().getBool(QString::fromLatin1(rememberKey)).value_or(true);
    if (!remember)
        co_return SavedCredentials {false, {}, {}};
    try {
        const auto email = co_await store_->read(QString::fromLatin1(emailKey));
        const auto password = co_await store_->read(QString::fromLatin1(passwordKey));
        co_return SavedCredentials {true, email.value_or(QString()), password.value_or(QString())};
    } catch (...) {
        logFailure("read failed: ");
    }
    co_return SavedCredentials {true, {}, {}};
}

QCoro::Task<> CredentialStore::setRemember(bool remember)
{
    storeSwitch(remember);
    if (!remember) {
        co_await clear();
    }
}

QCoro::Task<> CredentialStore::onLoginSucceeded(QString email, QString password, bool remember)
{
    storeSwitch(remember);
    if (!remember) {
        co_await clear();
        co_return;
    }
    try {
        co_await store_->write(QString::fromLatin1(emailKey), email);
        co_await store_->write(QString::fromLatin1(passwordKey), password);
    } catch (...) {
        logFailure("write failed: ");
    }
}

QCoro::Task<> CredentialStore::clear()
{
    try {
        co_await store_->remove(QString::fromLatin1(passwordKey));
        co_await store_->remove(QString::fromLatin1(emailKey));
    } catch (...) {
        logFailure("delete failed: ");
    }
}

QCoro::Task<> CredentialStore::updateSaved(const char* key, QString value)
{
    bool written = false;
    try {
        co_await store_->write(QString::fromLatin1(key), value);
        written = true;
    } catch (...) {
        logFailure("write failed: ");
    }
    if (!written) {
        co_await clear();
    }
}

QCoro::Task<> CredentialStore::onEmailChanged(QString oldEmail, QString newEmail)
{
    const SavedCredentials saved = co_await load();
    if (!saved.remember || !sameAccount(saved.email, oldEmail) || newEmail.trimmed().isEmpty())
        co_return;
    co_await updateSaved(emailKey, newEmail.trimmed());
}

QCoro::Task<> CredentialStore::onPasswordChanged(QStringList accountNames, QString newPassword)
{
    const SavedCredentials saved = co_await load();
    if (!saved.remember || newPassword.isEmpty())
        co_return;
    bool ours = false;
    for (const QString& name : accountNames)
        ours = ours || sameAccount(saved.email, name);
    if (!ours)
        co_return;
    co_await updateSaved(passwordKey, newPassword);
}

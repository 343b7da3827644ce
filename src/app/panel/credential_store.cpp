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
        auto readEmail = store_->read(QString::fromLatin1(emailKey));
        const auto email = co_await std::move(readEmail);
        auto readPassword = store_->read(QString::fromLatin1(passwordKey));
        const auto password = co_await std::move(readPassword);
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
        auto forget = clear();
        co_await std::move(forget);
    }
}

QCoro::Task<> CredentialStore::onLoginSucceeded(QString email, QString password, bool remember)
{
    storeSwitch(remember);
    if (!remember) {
        auto forget = clear();
        co_await std::move(forget);
        co_return;
    }
    try {
        auto writeEmail = store_->write(QString::fromLatin1(emailKey), email);
        co_await std::move(writeEmail);
        auto writePassword = store_->write(QString::fromLatin1(passwordKey), password);
        co_await std::move(writePassword);
    } catch (...) {
        logFailure("write failed: ");
    }
}

QCoro::Task<> CredentialStore::clear()
{
    try {
        auto removePassword = store_->remove(QString::fromLatin1(passwordKey));
        co_await std::move(removePassword);
        auto removeEmail = store_->remove(QString::fromLatin1(emailKey));
        co_await std::move(removeEmail);
    } catch (...) {
        logFailure("delete failed: ");
    }
}

QCoro::Task<> CredentialStore::updateSaved(const char* key, QString value)
{
    bool written = false;
    try {
        auto write = store_->write(QString::fromLatin1(key), value);
        co_await std::move(write);
        written = true;
    } catch (...) {
        logFailure("write failed: ");
    }
    if (!written) {
        auto forget = clear();
        co_await std::move(forget);
    }
}

QCoro::Task<> CredentialStore::onEmailChanged(QString oldEmail, QString newEmail)
{
    auto read = load();
    const SavedCredentials saved = co_await std::move(read);
    if (!saved.remember || !sameAccount(saved.email, oldEmail) || newEmail.trimmed().isEmpty())
        co_return;
    auto update = updateSaved(emailKey, newEmail.trimmed());
    co_await std::move(update);
}

QCoro::Task<> CredentialStore::onPasswordChanged(QStringList accountNames, QString newPassword)
{
    auto read = load();
    const SavedCredentials saved = co_await std::move(read);
    if (!saved.remember || newPassword.isEmpty())
        co_return;
    bool ours = false;
    for (const QString& name : accountNames)
        ours = ours || sameAccount(saved.email, name);
    if (!ours)
        co_return;
    auto update = updateSaved(passwordKey, newPassword);
    co_await std::move(update);
}

/*
 * Runs the account security page's requests to the panel and keeps the profile, error and busy
 * flags that the page draws. Each request is a coroutine that copies the API object before waiting
 * and checks a QPointer to itself afterwards, because the object can be destroyed while the answer
 * is on its way. Loads and profiles brought by a change share one generation number: whichever
 * raises it last owns the profile, and a slower load finds its number outdated and writes nothing.
 * Input checks come before the request, and the saved sign-in is touched only after the panel
 * accepted a change.
 */
#include "ui/screens/account/account_security_controller.h"

#include "core/async.h"
#include "core/call_result.h"
#include "l10n/tr.h"
#include "panel/credential_store.h"
#include "panel/error_text.h"

#include <QPointer>
#include <QRegularExpression>

namespace {

const QString tag = QStringLiteral("[Account]");

// The panel's own words, else one text for every other failure.
QString accountErrorText(const CallFailure& failure)
{
    return translatedRefusalTextOr(failure.error(), l10n::tr(u"操作失败，请稍后重试"));
}

} // namespace

AccountSecurityController::AccountSecurityController(QObject* parent)
    : AccountSecurityController(V2BoardApi(), parent)
{
}

AccountSecurityController::AccountSecurityController(V2BoardApi api, QObject* parent)
    : QObject(parent)
    , api_(std::move(api))
{
}

bool AccountSecurityController::unbindOffered() const
{
    // The profile's e-mail is already empty for the Telegram placeholder.
    return profile_ && profile_->telegramBound() && !profile_->email().trimmed().isEmpty();
}

QString AccountSecurityController::codeSentText()
{
    return l10n::tr(u"验证码已发送到新邮箱，5 分钟内有效");
}

void AccountSecurityController::show(AccountProfile profile)
{
    // Newer than whatever a running load brings back.
    ++generation_;
    // The load overtaken by the line above returns without touching this flag, so it has to be
    // cleared here.
    loading_ = false;
    profile_ = std::move(profile);
    emit changed();
}

QCoro::Task<> AccountSecurityController::load()
{
    // With loads 4 and 5 both running, the answer to 4 meets generation_ == 5 and is dropped, even
    // if it comes last.
    const quint64 mine = ++generation_;
    loading_ = true;
    error_.reset();
    emit changed();
    QPointer<AccountSecurityController> self(this);
    const V2BoardApi api = api_; // the request may outlive the page
    CallResult<AccountProfile> answer = co_await settle(tag, api.fetchAccountProfile());
    if (!self || mine != generation_)
        co_return;
    if (answer)
        profile_ = answer.take();
    error_ = answer ? std::nullopt : std::optional(accountErrorText(answer.failure()));
    loading_ = false;
    emit changed();
}

QCoro::Task<std::optional<QString>> AccountSecurityController::saveUsername(QString name)
{
    if (!AccountProfile::isValidUsername(name))
        co_return l10n::tr(u"用户名需 3-24 位，只能包含字母、数字、下划线，且至少包含一个字母");
    QPointer<AccountSecurityController> self(this);
    const V2BoardApi api = api_; // the request may outlive the page
    CallResult<AccountProfile> updated = co_await settle(tag, api.updateUsername(name.trimmed()));
    if (!updated)
        co_return accountErrorText(updated.failure());
    if (self)
        self->show(std::move(*updated));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AccountSecurityController::sendBindCode(QString email)
{
    if (sendingCode_)
        co_return std::nullopt;
    email = email.trimmed();
    if (!AccountProfile::isValidEmail(email))
        co_return l10n::tr(u"请输入有效邮箱");
    // Set before the first suspension, so a second call made while this one waits meets the check
    // at the top. It is cleared after success and failure alike; otherwise the send button would
    // stay disabled.
    sendingCode_ = true;
    emit changed();
    QPointer<AccountSecurityController> self(this);
    const V2BoardApi api = api_; // the request may outlive the page
    const CallResult<void> sent = co_await settle(tag, api.sendBindEmailCode(email));
    // Success and failure both come back as text; a caller tells them apart by comparing with
    // codeSentText().
    const QString message = sent ? codeSentText() : accountErrorText(sent.failure());
    if (self) {
        self->sendingCode_ = false;
        emit self->changed();
    }
    co_return message;
}

QCoro::Task<std::optional<QString>> AccountSecurityController::bindEmail(QString email, QString code)
{
    email = email.trimmed();
    code = code.trimmed();
    if (!AccountProfile::isValidEmail(email))
        co_return l10n::tr(u"请输入有效邮箱");
    static const QRegularExpression sixDigits(QStringLiteral(R"(^[0-9]{6}$)"));
    // A code must be six ASCII digits and nothing after them (PCRE's "$" lets a final line break pass).
    if (code.size() != 6 || !sixDigits.match(code).hasMatch())
        co_return l10n::tr(u"请输入 6 位验证码");
    QPointer<AccountSecurityController> self(this);
    const V2BoardApi api = api_; // the request may outlive the page
    // Read before the request, because show() replaces the profile with the one the panel answers
    // with, and the page may be gone by then.
    const QString oldEmail = profile_ ? profile_->email() : QString();
    CallResult<AccountProfile> updated = co_await settle(tag, api.bindAccountEmail(email, code));
    if (!updated)
        co_return accountErrorText(updated.failure());
    if (self)
        self->show(std::move(*updated));
    // A remembered pair with the old address would fail the next sign-in.
    CredentialStore credentials;
    // Runs even when the page was closed during the request, since the panel has already taken the
    // address. emailChanged waits until the store is done.
    co_await credentials.onEmailChanged(oldEmail, email);
    if (self)
        emit self->emailChanged();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AccountSecurityController::changePassword(
    bool hadPassword, QString oldPassword, QString newPassword, QString confirmation)
{
    if (hadPassword && oldPassword.isEmpty())
        co_return l10n::tr(u"请输入旧密码");
    // QString::size() counts UTF-16 units: seven letters are refused and eight pass. Spaces count
    // too, because nothing is trimmed.
    if (newPassword.size() < 8)
        co_return l10n::tr(u"新密码至少 8 位");
    if (newPassword != confirmation)
        co_return l10n::tr(u"两次输入的新密码不一致");
    // Stays empty for an account without a password, which is not the same as passing an empty old
    // password.
    std::optional<QString> old;
    if (hadPassword)
        old = oldPassword;
    QPointer<AccountSecurityController> self(this);
    const V2BoardApi api = api_; // the request may outlive the page
    QStringList accountNames;
    // Collected before show() replaces the profile: the names this account can sign in with.
    // Without a loaded profile the list stays empty.
    if (profile_)
        accountNames = {profile_->email(), profile_->username(), profile_->accountId()};
    CallResult<AccountProfile> updated = co_await settle(tag, api.updateAccountPassword(newPassword, old));
    if (!updated)
        co_return accountErrorText(updated.failure());
    if (self)
        self->show(std::move(*updated));
    // A remembered pair with the old password would fail the next sign-in.
    CredentialStore credentials;
    co_await credentials.onPasswordChanged(accountNames, newPassword);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AccountSecurityController::unbindTelegram()
{
    QPointer<AccountSecurityController> self(this);
    const V2BoardApi api = api_; // the request may outlive the page
    const CallResult<void> unbound = co_await settle(tag, api.unbindTelegram());
    const std::optional<QString> failure = unbound ? std::nullopt : std::optional(accountErrorText(unbound.failure()));
    if (!self)
        co_return failure;
    // No load follows a failure, so the error is stored and announced here.
    if (failure) {
        error_ = failure;
        emit changed();
        co_return failure;
    }
    // The unbind answer carries no profile, so the new state has to be fetched. The caller gets
    // its result without waiting for that load.
    async::fireAndForget(load(), QStringLiteral("[Account]"));
    co_return std::nullopt;
}

#include "ui/screens/signin/auth_controller.h"

#include "core/async.h"
#include "core/call_result.h"
#include "core/errors.h"
#include "l10n/tr.h"
#include "panel/api_config.h"
#include "panel/error_text.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace {

// A failure of the screen's own checks; its message is a user text, which errorText() gives.
class LocalError final : public Error {
public:
    using Error::Error;
    const char* typeName() const override { return "LocalError"; }
};

const QRegularExpression& emailRe()
{
    // Every blank counts, not only ASCII white space: the no-break and ideographic spaces,
    // the other Unicode space separators, the line and paragraph separators and the BOM.
    static const QString part
        = QStringLiteral("[^@\\t\\n\\x{0B}\\f\\r "
                         "\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]+");
    static const QRegularExpression re(
        QStringLiteral("\\A") + part + u'@' + part + QStringLiteral("\\.") + part + QStringLiteral("\\z"));
    return re;
}

// ASCII digits only: a Unicode \d would let other scripts' digits through.
const QRegularExpression& sixDigitsRe()
{
    static const QRegularExpression re(QStringLiteral("\\A[0-9]{6}\\z"));
    return re;
}

const QString tag = QStringLiteral("[Auth]");

} // namespace

AuthController::AuthController(std::function<void()> onLoginSuccess, QObject* parent)
    : AuthController(std::move(onLoginSuccess), Options(), parent)
{
}

AuthController::AuthController(std::function<void()> onLoginSuccess, Options options, QObject* parent)
    : QObject(parent)
    , onLoginSuccess_(std::move(onLoginSuccess))
    , api_(options.api ? std::move(*options.api) : V2BoardApi(ApiConfig()))
    , credentials_(options.credentials ? *options.credentials : CredentialStore())
    , timers_(std::move(options.timers))
    , wait_(std::move(options.wait))
{
    if (!timers_) {
        timers_ = &TgLoginController::qtTimer;
    }
    if (!wait_)
        wait_ = [](std::chrono::milliseconds ms) { return async::delay(ms); };
}

AuthController::~AuthController() = default;

AuthController::SendControl AuthController::sendControl() const
{
    if (sendingCode_)
        return SendControl::sending;
    if (countdownSeconds_ > 0)
        return SendControl::counting;
    return SendControl::send;
}

void AuthController::setStatus(std::optional<Status> status)
{
    status_ = std::move(status);
}

void AuthController::setMode(AuthMode mode)
{
    if (mode_ == mode)
        return;
    mode_ = mode;
    emit changed();
}

void AuthController::setCodeLogin(bool codeLogin)
{
    if (codeLogin == codeLogin_ && !tgLogin_)
        return;
    codeLogin_ = codeLogin;
    tgLogin_ = false;
    status_.reset();
    emit changed();
}

void AuthController::setTgLogin()
{
    if (tgLogin_)
        return;
    tgLogin_ = true;
    status_.reset();
    emit changed();
}

void AuthController::toggleRememberPassword()
{
    rememberPassword_ = !rememberPassword_;
    emit changed();
    async::fireAndForget(credentials_.setRemember(rememberPassword_), QStringLiteral("[Auth]"));
}

void AuthController::showStatus(const QString& text)
{
    status_ = Status {Status::Kind::text, text};
    emit changed();
}

QCoro::Task<> AuthController::loadSavedCredentials()
{
    QPointer<AuthController> self(this);
    CredentialStore credentials = credentials_;
    const SavedCredentials saved = co_await credentials.load();
    if (!self)
        co_return;
    rememberPassword_ = saved.remember;
    bool filled = false;
    // Text typed while the store was read wins.
    if (!saved.email.isEmpty() && identifier_.isEmpty()) {
        identifier_ = saved.email;
        filled = true;
    }
    if (saved.hasPassword() && password_.isEmpty()) {
        password_ = saved.password;
        filled = true;
    }
    if (filled)
        emit fieldsFilled();
    emit changed();
}

QCoro::Task<> AuthController::submit()
{
    if (loading_)
        co_return;
    loading_ = true;
    status_.reset();
    emit changed();

    // Copies: a sign-in goes on to its end when the screen goes meanwhile.
    QPointer<AuthController> self(this);
    Submission form;
    form.mode = mode_;
    form.codeFlow = showsCodeLogin();
    form.passwordFlow = mode_ == AuthMode::login && !codeLogin_ && !tgLogin_;
    form.remember = rememberPassword_;
    form.identifier = identifier_;
    form.password = password_;
    form.invite = invite_;
    form.code = code_;
    form.newPassword = newPassword_;
    const bool codeFlow = form.codeFlow;
    const CallResult<bool> sent = co_await settle(tag, send(self, std::move(form)));
    if (!self)
        co_return;
    if (!sent) {
        const std::exception_ptr failure = sent.failure().error();
        status_
            = Status {Status::Kind::text, codeFlow ? codeRequestErrorText(failure) : translatedRefusalText(failure)};
    } else if (*sent) {
        // Back to the password form with the e-mail kept, to sign in with the new password.
        status_ = Status {Status::Kind::passwordReset, {}};
        mode_ = AuthMode::login;
        codeLogin_ = false;
        tgLogin_ = false;
    }
    loading_ = false;
    emit changed();
}

QCoro::Task<bool> AuthController::send(QPointer<AuthController> self, Submission form)
{
    // Taken before the first wait: `this` may be gone after it.
    const V2BoardApi api = api_;
    CredentialStore credentials = credentials_;
    const std::function<void()> onSuccess = onLoginSuccess_;
    const async::Wait wait = wait_;
    if (form.mode == AuthMode::reset) {
        co_await api.forgetPassword(form.identifier, form.code, form.newPassword);
        co_return true;
    }
    SignInResult result;
    if (form.codeFlow) {
        const QString email = form.identifier.trimmed();
        const QString trimmedCode = form.code.trimmed();
        if (!emailRe().match(email).hasMatch())
            throw LocalError(l10n::tr(u"请输入有效邮箱"));
        if (!sixDigitsRe().match(trimmedCode).hasMatch())
            throw LocalError(l10n::tr(u"请输入 6 位验证码"));
        result = co_await api.emailCodeLogin(email, trimmedCode);
    } else if (form.mode == AuthMode::registration) {
        result = co_await api.registerAccount(form.identifier, form.password, form.code, form.invite);
    } else {
        const QString account = form.identifier.trimmed();
        if (account.isEmpty() || form.password.isEmpty())
            throw LocalError(l10n::tr(u"请输入账号和密码"));
        result = co_await api.loginByAccount(account, form.password);
    }
    // An answer that signs nobody in must not open the shell or save anything; one that
    // is not the panel's at all is no wrong password either.
    if (!result.understood())
        throw FormatError(l10n::tr(u"服务器返回的数据无法识别"));
    if (!result.signsIn())
        throw LocalError(l10n::tr(u"登录失败，请重试"));
    if (form.passwordFlow)
        co_await credentials.onLoginSucceeded(form.identifier, form.password, form.remember);
    // A store that cannot keep the sign-in costs only the "remember" part: this run goes
    // on with it in memory, and the screen says so for a moment before the shell opens.
    const bool kept = co_await ApiConfig().keepSignIn(result.token(), result.authData());
    if (!kept && self) {
        self->status_ = Status {Status::Kind::text, signInNotKeptText()};
        emit self->changed();
    }
    co_await wait(kept ? successPause : notKeptPause);
    if (onSuccess)
        onSuccess();
    co_return false;
}

QCoro::Task<> AuthController::sendVerify()
{
    if (countdownSeconds_ > 0 || sendingCode_)
        co_return;
    const bool loginCode = showsCodeLogin();
    // The registration and reset code goes out as typed; the panel checks it.
    const QString email = loginCode ? identifier_.trimmed() : identifier_;
    if (loginCode && !emailRe().match(email).hasMatch()) {
        status_ = Status {Status::Kind::text, l10n::tr(u"请输入有效邮箱")};
        emit changed();
        co_return;
    }
    sendingCode_ = true;
    status_.reset();
    emit changed();

    QPointer<AuthController> self(this);
    const V2BoardApi api = api_;
    QCoro::Task<> request = loginCode ? api.sendEmailLoginCode(email) : api.sendEmailVerify(email);
    const CallResult<void> sent = co_await settle(tag, std::move(request));
    if (!self)
        co_return;
    sendingCode_ = false;
    if (!sent) {
        const std::exception_ptr failure = sent.failure().error();
        status_
            = Status {Status::Kind::text, loginCode ? codeRequestErrorText(failure) : translatedRefusalText(failure)};
        emit changed();
        co_return;
    }
    if (loginCode)
        status_ = Status {Status::Kind::text, l10n::tr(u"验证码已发送，5 分钟内有效")};
    else
        status_ = Status {Status::Kind::codeSent, {}};
    startCountdown();
}

void AuthController::startCountdown()
{
    countdownTimer_.reset();
    countdownSeconds_ = countdownStart;
    countdownTimer_ = timers_(std::chrono::seconds(1), [this] { tick(); });
    emit changed();
}

void AuthController::tick()
{
    if (countdownSeconds_ <= 1) {
        countdownTimer_.reset();
        countdownSeconds_ = 0;
    } else {
        --countdownSeconds_;
    }
    emit changed();
}

QString AuthController::signInNotKeptText()
{
    return l10n::tr(u"无法在此电脑上保存登录状态，下次启动需要重新登录");
}

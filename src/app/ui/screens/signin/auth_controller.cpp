#include "ui/screens/signin/auth_controller.h"

#include "core/async.h"
#include "core/errors.h"
#include "core/log.h"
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

void logFailure(std::exception_ptr failure)
{
    applog::line(u"[Auth]", failureLogText(failure));
}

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
    const AuthMode mode = mode_;
    const bool codeFlow = showsCodeLogin();
    const bool passwordFlow = mode == AuthMode::login && !codeLogin_ && !tgLogin_;
    const V2BoardApi api = api_;
    CredentialStore credentials = credentials_;
    const std::function<void()> onSuccess = onLoginSuccess_;
    const async::Wait wait = wait_;
    const bool remember = rememberPassword_;
    const QString identifier = identifier_;
    const QString password = password_;
    const QString invite = invite_;
    const QString code = code_;
    const QString newPassword = newPassword_;

    std::optional<QString> failure;
    bool resetDone = false;
    try {
        if (mode == AuthMode::reset) {
            co_await api.forgetPassword(identifier, code, newPassword);
            resetDone = true;
        } else {
            SignInResult result;
            if (codeFlow) {
                const QString email = identifier.trimmed();
                const QString trimmedCode = code.trimmed();
                if (!emailRe().match(email).hasMatch())
                    throw LocalError(l10n::tr(u"请输入有效邮箱"));
                if (!sixDigitsRe().match(trimmedCode).hasMatch())
                    throw LocalError(l10n::tr(u"请输入 6 位验证码"));
                result = co_await api.emailCodeLogin(email, trimmedCode);
            } else if (mode == AuthMode::registration) {
                result = co_await api.registerAccount(identifier, password, code, invite);
            } else {
                const QString account = identifier.trimmed();
                if (account.isEmpty() || password.isEmpty())
                    throw LocalError(l10n::tr(u"请输入账号和密码"));
                result = co_await api.loginByAccount(account, password);
            }
            // An answer that signs nobody in must not open the shell or save anything; one that
            // is not the panel's at all is no wrong password either.
            if (!result.understood())
                throw FormatError(l10n::tr(u"服务器返回的数据无法识别"));
            if (!result.signsIn())
                throw LocalError(l10n::tr(u"登录失败，请重试"));
            if (passwordFlow)
                co_await credentials.onLoginSucceeded(identifier, password, remember);
            // A store that cannot keep the sign-in costs only the "remember" part: this run goes
            // on with it in memory, and the screen says so for a moment before the shell opens.
            const bool kept = co_await ApiConfig().keepSignIn(result.token(), result.authData());
            if (!kept && self) {
                status_ = Status {Status::Kind::text, signInNotKeptText()};
                emit changed();
            }
            co_await wait(kept ? successPause : notKeptPause);
            if (onSuccess)
                onSuccess();
        }
    } catch (...) {
        logFailure(std::current_exception());
        failure = codeFlow ? codeRequestErrorText(std::current_exception())
                           : translatedRefusalText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        status_ = Status {Status::Kind::text, *failure};
    } else if (resetDone) {
        // Back to the password form with the e-mail kept, to sign in with the new password.
        status_ = Status {Status::Kind::passwordReset, {}};
        mode_ = AuthMode::login;
        codeLogin_ = false;
        tgLogin_ = false;
    }
    loading_ = false;
    emit changed();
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
    std::optional<QString> failure;
    try {
        if (loginCode)
            co_await api.sendEmailLoginCode(email);
        else
            co_await api.sendEmailVerify(email);
    } catch (...) {
        logFailure(std::current_exception());
        failure = loginCode ? codeRequestErrorText(std::current_exception())
                            : translatedRefusalText(std::current_exception());
    }
    if (!self)
        co_return;
    sendingCode_ = false;
    if (failure) {
        status_ = Status {Status::Kind::text, *failure};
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

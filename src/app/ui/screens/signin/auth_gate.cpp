/*
 * Takes a stored sign-in to the right first page. The constructor shows the splash and starts
 * checkAuth, which reads the store, asks the panel for the user, waits out the splash and hands
 * the outcome to showPage. From then on the two handlers move between the shell and the sign-in
 * screen; checking_ and signedIn_ make them ignore a call that comes too early or twice. showPage
 * does each swap and announces it, so the flags must be set before it is called.
 */
#include "ui/screens/signin/auth_gate.h"

#include "core/async.h"
#include "core/call_result.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/log.h"
#include "panel/api_config.h"
#include "panel/error_text.h"
#include "panel/remote_config_service.h"
#include "panel/user_data_service.h"
#include "panel/v2board_api_exception.h"
#include "platform/preferences.h"
#include "routing/routing_sync_service.h"
#include "ui/kit/global_key.h"
#include "ui/kit/picture_cache.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/screens/signin/auth_screen.h"
#include "ui/screens/splash/splash_v15.h"

#include <QStackedLayout>

namespace {

// The node the last user connected to; the next user must not see it as theirs.
constexpr const char* lastNodeKey = "last_node_name";

const QString tag = QStringLiteral("[AuthGate]");

// A failure of another type gives a null pointer and so is no refusal. A 401 or 403 counts as one;
// a 500 does not, and checkAuth then keeps the stored sign-in.
bool refusesSignIn(const CallFailure& failure)
{
    const auto* refused = failure.as<V2BoardApiException>();
    return refused && (refused->statusCode() == 401 || refused->statusCode() == 403);
}

struct StoredSignIn {
    std::optional<QString> token;
    std::optional<QString> authData;
};

QCoro::Task<StoredSignIn> readStoredSignIn()
{
    const ApiConfig config;
    co_await config.refreshAuthCache();
    StoredSignIn stored;
    stored.token = co_await config.getToken();
    stored.authData = co_await config.getAuthData();
    co_return stored;
}

QCoro::Task<> preload()
{
    // Both start at once; the gate waits for both.
    auto domain = RemoteConfigService::instance().getActiveDomain();
    auto notices = UserDataService::instance().getNotices();
    // Settling turns a failure into a result, so the notices are still awaited when the domain
    // fails, and a failed preload does not undo the sign-in.
    const bool domainKnown = (co_await settleAs(tag, QStringLiteral("Preload failed: "), std::move(domain))).ok();
    const bool noticesKnown = (co_await settleAs(tag, QStringLiteral("Preload failed: "), std::move(notices))).ok();
    if (domainKnown && noticesKnown)
        applog::line(tag, QStringLiteral("Data preloaded successfully"));
}

} // namespace

AuthGate::AuthGate(Options options, QWidget* parent)
    : QWidget(parent)
    , api_(options.api ? std::move(*options.api) : V2BoardApi(ApiConfig()))
    , wait_(std::move(options.wait))
    , shell_(std::move(options.shell))
    , signInOptions_(std::move(options.signIn))
    , stack_(new QStackedLayout(this))
    , createdAt_(Clock::msSinceEpoch())
{
    setObjectName(QStringLiteral("auth-gate"));
    if (!wait_)
        wait_ = [](std::chrono::milliseconds ms) { return async::delay(ms); };
    Q_ASSERT(shell_);
    stack_->setContentsMargins(0, 0, 0, 0);
    showPage(Page::splash);
    // The task runs at once up to its first suspension, so the wait function and the splash have
    // to be in place before this line.
    async::fireAndForget(checkAuth(), QStringLiteral("[AuthGate]"));
}

AuthGate::~AuthGate() = default;

std::function<void()> AuthGate::signInHandler()
{
    return [gate = QPointer<AuthGate>(this)] {
        if (gate)
            gate->onSignedIn();
    };
}

std::function<void()> AuthGate::signOutHandler()
{
    return [gate = QPointer<AuthGate>(this)] {
        if (gate)
            gate->onSignedOut();
    };
}

QCoro::Task<> AuthGate::checkAuth()
{
    // The gate can be deleted during any of the awaits below. Until the test of self the coroutine
    // therefore works on these copies and touches no member.
    QPointer<AuthGate> self(this);
    const V2BoardApi api = api_;
    const async::Wait wait = wait_;
    const qint64 createdAt = createdAt_;

    bool signedIn = false;
    std::optional<QString> problem;
    const CallResult<StoredSignIn> stored
        = co_await settleAs(tag, QStringLiteral("Stored sign-in unreadable: "), readStoredSignIn());
    if (!stored) {
        // A secure store that fails or does not answer: its own message is for the log.
        problem = AuthController::signInNotKeptText();
    } else if (stored->token || stored->authData) {
        const CallResult<UserInfo> user = co_await settleAs(tag, QStringLiteral("Sign-in check: "), api.getUserInfo());
        if (user) {
            signedIn = true;
            co_await preload();
        } else if (refusesSignIn(user.failure())) {
            applog::line(tag, QStringLiteral("The panel refused the stored sign-in; it is cleared"));
            const ApiConfig config;
            // Cleared or not, the sign-in screen follows; only a failed clearing gives it a status
            // to show.
            const CallResult<void> cleared = co_await settle(tag, config.clearAuth());
            if (!cleared)
                problem = errorText(cleared.failure().error());
        } else {
            // Offline or the panel is down: the sign-in stays for the next start.
            problem = errorText(user.failure().error());
        }
    }

    // A check that took 1800 ms waits 700 ms more, one that took 3000 ms does not wait.
    const qint64 elapsed = Clock::msSinceEpoch() - createdAt;
    if (elapsed < minimumSplashMs)
        co_await wait(std::chrono::milliseconds(minimumSplashMs - elapsed));
    if (!self)
        co_return;
    signedIn_ = signedIn;
    checking_ = false;
    showPage(signedIn ? Page::shell : Page::signIn, problem);
}

void AuthGate::onSignedIn()
{
    // While the check runs it alone decides the page, and a second report of the same sign-in must
    // not build a second shell.
    if (checking_ || signedIn_)
        return;
    signedIn_ = true;
    showPage(Page::shell);
}

void AuthGate::onSignedOut()
{
    if (!signedIn_)
        return;
    RoutingSyncService::instance().stop();
    SnackBarHost* snackBars = velorScaffoldMessengerKey().currentState();
    if (!snackBars)
        snackBars = SnackBarHost::of(this);
    if (snackBars)
        snackBars->clearAll();
    Preferences::instance().remove(QString::fromLatin1(lastNodeKey));
    signedIn_ = false;
    showPage(Page::signIn);
}

void AuthGate::showPage(Page page, std::optional<QString> status)
{
    QWidget* next = nullptr;
    switch (page) {
    case Page::splash:
        next = new SplashV15;
        break;
    case Page::shell:
        next = shell_(signOutHandler());
        break;
    case Page::signIn: {
        auto* screen = new AuthScreen(signInHandler(), signInOptions_);
        if (status)
            screen->controller().showStatus(*status);
        next = screen;
        break;
    }
    }
    QWidget* old = current_;
    // The new page is in the stack and current before the old one is taken out, so the gate is not
    // left without a page.
    current_ = next;
    page_ = page;
    stack_->addWidget(next);
    stack_->setCurrentWidget(next);
    if (old) {
        stack_->removeWidget(old);
        // The old page may be the one whose handler runs now.
        old->hide();
        // deleteLater puts the destruction off to the event loop. The release waits for the signal
        // because the page still holds its memory here.
        connect(old, &QObject::destroyed, [] { kit::releaseClosedPageMemorySoon(); });
        old->deleteLater();
    }
    emit pageChanged(page);
}

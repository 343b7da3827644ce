#pragma once

#include "panel/v2board_api.h"
#include "ui/screens/signin/auth_controller.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QStackedLayout;

// The application's first page: the splash while the stored sign-in is checked at the panel (at
// least 2.5 s from the gate's creation), then the signed-in shell or the sign-in screen. It holds
// the two switches between them: the sign-in handler the sign-in screen (and a sign-in that ends
// after that screen went) calls, and the sign-out handler the shell calls after clearing the
// stored sign-in. The stored sign-in is cleared only when the panel refuses it; a panel that
// cannot be reached keeps it and the sign-in screen shows why.
class AuthGate final : public QWidget {
    Q_OBJECT

public:
    enum class Page { splash, shell, signIn };
    using ShellFactory = std::function<QWidget*(std::function<void()> onLogout)>;

    struct Options {
        // Null members but `shell`: the program's own.
        std::optional<V2BoardApi> api;
        // The wait that makes up the splash's minimum time.
        async::Wait wait;
        // Makes the signed-in page; the composition root gives the main shell's.
        ShellFactory shell;
        // What the sign-in screens are built with.
        AuthController::Options signIn;
    };

    static constexpr qint64 minimumSplashMs = 2500;

    explicit AuthGate(Options options, QWidget* parent = nullptr);
    ~AuthGate() override;

    Page page() const { return page_; }
    QWidget* currentPage() const { return current_; }
    bool checking() const { return checking_; }
    bool signedIn() const { return signedIn_; }

    // Handlers that do nothing once the gate is gone.
    std::function<void()> signInHandler();
    std::function<void()> signOutHandler();

signals:
    void pageChanged(AuthGate::Page page);

private:
    QCoro::Task<> checkAuth();
    void onSignedIn();
    void onSignedOut();
    void showPage(Page page, std::optional<QString> status = std::nullopt);

    V2BoardApi api_;
    async::Wait wait_;
    ShellFactory shell_;
    AuthController::Options signInOptions_;
    QStackedLayout* stack_;
    QPointer<QWidget> current_;
    Page page_ = Page::splash;
    bool signedIn_ = false;
    bool checking_ = true;
    qint64 createdAt_;
};

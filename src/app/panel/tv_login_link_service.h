#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// Holds a pairing code that arrived before the user was signed in, until the sign-in gate takes
// it. No pairing link reaches the program on its own yet, so nothing sets it.
class TvLoginLinkService final : public QObject {
    Q_OBJECT

public:
    static TvLoginLinkService& instance();

    const std::optional<QString>& pending() const { return pending_; }

    // Completes at once.
    QCoro::Task<> init();
    // The pending code, which is then cleared.
    std::optional<QString> take();

signals:
    void pendingChanged();

private:
    friend class AppRoot; // makes the one process-wide object
    TvLoginLinkService() = default;
    Q_DISABLE_COPY_MOVE(TvLoginLinkService)

    std::optional<QString> pending_;
};

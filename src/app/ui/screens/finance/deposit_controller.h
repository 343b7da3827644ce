#pragma once

#include "panel/finance_api.h"
#include "panel/finance_records.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>

class UrlLauncher;

// The payment dialog's order without its widgets: a check of the order's state every 6 s and the
// seconds left before it expires, counted every second from the program's clock. It keeps the
// order it was opened with: an answer counts only when it carries that trade number, one check
// runs at a time, and a credited or expired state once seen is not undone by a waiting one.
class DepositController final : public QObject {
    Q_OBJECT

public:
    // The launcher opens the payment page.
    DepositController(UrlLauncher& launcher, DepositOrder order, FinanceApi api = FinanceApi(),
        std::chrono::milliseconds pollInterval = std::chrono::seconds(6),
        std::chrono::milliseconds tickInterval = std::chrono::seconds(1), QObject* parent = nullptr);

    // The latest answer for the order (amount, address, expiry as the panel last gave them).
    const DepositOrder& order() const { return order_; }
    // 0 waiting, 1 credited, 2 expired.
    qint64 status() const { return status_; }
    qint64 secondsLeft() const { return left_; }
    // Expired by the panel or by the local clock.
    bool expired() const { return status_ == 2 || left_ < 1; }
    bool polling() const { return poll_.isActive(); }
    bool checking() const { return checking_; }
    // Checks the order now; while a check runs, that one's answer is awaited instead.
    QCoro::Task<> check();
    // Opens the payment page while the order has not expired and its address is an http or https
    // one with a host. True when it was handed to the launcher.
    QCoro::Task<bool> openPage();
    // Ends both timers (the dialog closed).
    void stop();

signals:
    void changed();
    // The panel reported the order credited.
    void credited();

private:
    void tick();

    UrlLauncher& launcher_;
    DepositOrder order_;
    FinanceApi api_;
    QTimer poll_;
    QTimer tick_;
    qint64 status_;
    qint64 left_ = 0;
    bool checking_ = false;
    bool done_ = false;
};

#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

// The gift-card redemption without its widgets.
class RedeemGiftController final : public QObject {
    Q_OBJECT

public:
    enum class Outcome { none, redeemed, invalid, failed };

    explicit RedeemGiftController(QObject* parent = nullptr);

    bool loading() const { return loading_; }
    // The failure text of the last try (after the failed prefix and ": ").
    const QString& failureText() const { return failureText_; }

    // Sends the trimmed code; a blank code or a press while one runs sends nothing (none).
    QCoro::Task<Outcome> redeem(QString code);

signals:
    void changed();

private:
    QString failureText_;
    bool loading_ = false;
};

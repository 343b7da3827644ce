#pragma once

#include "panel/plan.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class UserDataService;

// The price a plan card shows: fen, and the period whose label follows it (none: no suffix).
struct CardPrice {
    qint64 fen = 0;
    std::optional<QString> period;
    bool operator==(const CardPrice&) const = default;
};

// The plans page without its widgets: the plan list from the panel. The first load may come from
// the cache; reload() always asks the panel. A later answer of an earlier load changes nothing.
class PlansController final : public QObject {
    Q_OBJECT

public:
    explicit PlansController(UserDataService& userData, QObject* parent = nullptr);

    bool loading() const { return loading_; }
    const std::optional<QList<Plan>>& plans() const { return plans_; }
    // The last load failed: the panel's message, or none for any other failure.
    bool failed() const { return failed_; }
    const std::optional<QString>& failureMessage() const { return failureMessage_; }

    QCoro::Task<> load(bool forceRefresh = false);

    // Monthly when above 0, else yearly when above 0, else the one-time price when present,
    // else the first positive price of the longer periods with its label, else 0.
    static CardPrice cardPrice(const Plan& plan);

signals:
    void changed();

private:
    UserDataService& userData_;
    std::optional<QList<Plan>> plans_;
    std::optional<QString> failureMessage_;
    bool failed_ = false;
    bool loading_ = false;
    quint64 generation_ = 0;
};

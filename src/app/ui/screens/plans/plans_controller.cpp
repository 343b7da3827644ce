/*
 * Loads the plan list through the user data service and picks the price a plan card shows. A load
 * emits changed() when it starts, suspends, and emits it again once its answer is stored, so a
 * listener reads the getters afresh both times.
 */
#include "ui/screens/plans/plans_controller.h"

#include "core/call_result.h"
#include "panel/error_text.h"
#include "panel/user_data_service.h"

#include <QPointer>

PlansController::PlansController(UserDataService& userData, QObject* parent)
    : QObject(parent)
    , userData_(userData)
{
}

QCoro::Task<> PlansController::load(bool forceRefresh)
{
    const quint64 mine = ++generation_;
    loading_ = true;
    emit changed();
    QPointer<PlansController> self(this);
    CallResult<QList<Plan>> answer = co_await settle(QStringLiteral("[Plans]"), userData_.getPlans(forceRefresh));
    // Ends without touching state when the controller died during the wait or a newer load raised
    // generation_ past mine.
    if (!self || mine != generation_)
        co_return;
    loading_ = false;
    failed_ = !answer;
    failureMessage_.reset();
    if (answer)
        plans_ = answer.take();
    else
        failureMessage_ = panelRefusalText(answer.failure().error());
    emit changed();
}

// For example, month_price 0, no yearly or one-time price and quarter_price 2500 give 2500 with
// "quarter_price".
CardPrice PlansController::cardPrice(const Plan& plan)
{
    const auto positive = [](std::optional<qint64> p) { return p && *p > 0; };
    if (positive(plan.month_price()))
        return {*plan.month_price(), QStringLiteral("month_price")};
    if (positive(plan.year_price()))
        return {*plan.year_price(), QStringLiteral("year_price")};
    if (plan.onetime_price())
        return {*plan.onetime_price(), std::nullopt};
    // Advertising a plan sold only by quarter or by years as free would be wrong.
    for (const char* field : {"quarter_price", "half_year_price", "two_year_price", "three_year_price"}) {
        const QString key = QString::fromLatin1(field);
        if (positive(plan.price(key)))
            return {*plan.price(key), key};
    }
    return {0, std::nullopt};
}

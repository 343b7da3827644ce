#include "ui/screens/plans/plans_controller.h"

#include "panel/api_config.h"
#include "panel/error_text.h"
#include "panel/user_data_service.h"
#include "panel/v2board_api.h"
#include "panel/v2board_api_exception.h"

#include <QDebug>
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
    std::optional<QList<Plan>> answer;
    std::optional<QString> message;
    bool failed = false;
    try {
        answer = co_await userData_.getPlans(forceRefresh);
    } catch (const V2BoardApiException& e) {
        failed = true;
        message = e.message();
    } catch (...) {
        failed = true;
    }
    if (!self || mine != generation_)
        co_return;
    loading_ = false;
    failed_ = failed;
    failureMessage_ = message;
    if (answer)
        plans_ = std::move(answer);
    emit changed();
}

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

RedeemGiftController::RedeemGiftController(QObject* parent)
    : QObject(parent)
{
}

QCoro::Task<RedeemGiftController::Outcome> RedeemGiftController::redeem(QString code)
{
    code = code.trimmed();
    if (code.isEmpty() || loading_)
        co_return Outcome::none;
    loading_ = true;
    failureText_.clear();
    emit changed();
    QPointer<RedeemGiftController> self(this);
    const V2BoardApi api {ApiConfig()};
    Outcome outcome = Outcome::failed;
    QString failure;
    try {
        outcome = co_await api.redeemGiftCard(code) ? Outcome::redeemed : Outcome::invalid;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (outcome == Outcome::redeemed) {
        // The card is spent whatever this answer is; the refresh only brings the new figures.
        try {
            co_await api.getUserInfo();
        } catch (...) {
            qWarning().noquote() << "User data after a redeemed gift card:" << errorText(std::current_exception());
        }
    }
    if (!self)
        co_return outcome;
    loading_ = false;
    failureText_ = failure;
    emit changed();
    co_return outcome;
}

/*
 * Runs one gift-card redemption at a time: redeem() marks the controller busy, sends the code,
 * sorts the answer into an Outcome and reports each change of state through changed().
 */
#include "ui/screens/plans/redeem_gift_controller.h"

#include "core/call_result.h"
#include "panel/api_config.h"
#include "panel/error_text.h"
#include "panel/v2board_api.h"

#include <QPointer>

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
    const CallResult<bool> redeemed = co_await settle(QStringLiteral("[Plans]"), api.redeemGiftCard(code));
    Outcome outcome = Outcome::failed;
    // An answer of true means redeemed, false an invalid code; no answer at all leaves the outcome
    // at failed.
    if (redeemed)
        outcome = *redeemed ? Outcome::redeemed : Outcome::invalid;
    if (outcome == Outcome::redeemed) {
        // The card is spent whatever this answer is; the refresh only brings the new figures, and
        // its failure is the log's alone.
        co_await settle(QStringLiteral("[Plans]"), api.getUserInfo());
    }
    // The awaits may outlive this object, so no member is touched before this test.
    if (!self)
        co_return outcome;
    loading_ = false;
    failureText_ = redeemed ? QString() : errorText(redeemed.failure().error());
    emit changed();
    co_return outcome;
}

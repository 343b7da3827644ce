// A panel answer handed to every record reader, as the whole answer and as its "data" member or
// the elements of a "data" list, the shapes the operations pass on. A reader may refuse a value of
// the wrong kind with a TypeError; nothing else may escape.

#include "core/errors.h"
#include "fuzz_check.h"
#include "panel/account_profile.h"
#include "panel/checkout_result.h"
#include "panel/comm_config.h"
#include "panel/finance_overview.h"
#include "panel/finance_records.h"
#include "panel/invite_records.h"
#include "panel/login_panel_data.h"
#include "panel/notice.h"
#include "panel/order_check.h"
#include "panel/panel_order.h"
#include "panel/payment_method.h"
#include "panel/plan.h"
#include "panel/promo_overview.h"
#include "panel/promo_records.h"
#include "panel/sign_in_result.h"
#include "panel/subscribe_info.h"
#include "panel/tv_login_scan.h"
#include "panel/user_info.h"

namespace {

template <typename Read>
void attempt(Read read)
{
    try {
        (void)read();
    } catch (const Error&) {
    }
}

// Readers that take one record object.
void records(const Json& map)
{
    attempt([&] { return UserInfo::fromJson(map); });
    attempt([&] { return SubscribeInfo::fromJson(map); });
    attempt([&] { return CommConfig::fromJson(map); });
    attempt([&] { return Notice::fromJson(map); });
    attempt([&] { return Plan::fromJson(map); });
    attempt([&] { return PanelOrder::fromJson(map); });
    attempt([&] { return PaymentMethod::fromJson(map); });
    attempt([&] { return InviteCode::fromJson(map); });
    attempt([&] { return InviteFetchData::fromJson(map); });
    attempt([&] { return InviteDetail::fromJson(map); });
    attempt([&] { return FinanceOverview::fromJson(map); });
    attempt([&] { return PromoOverview::fromJson(map); });
    attempt([&] { return LedgerRecord::fromJson(map); });
    attempt([&] { return ConsumeRecord::fromJson(map); });
    attempt([&] { return DepositOrder::fromJson(map); });
    attempt([&] { return WithdrawRecord::fromJson(map); });
    attempt([&] { return PromoRecord::fromJson(map); });
    attempt([&] { return Invitee::fromJson(map); });
    attempt([&] { return LoginPanelData::fromJson(map); });
}

// Readers that take the whole answer.
void answers(const Json& answer)
{
    attempt([&] { return SignInResult::fromAnswer(answer); });
    attempt([&] { return AccountProfile::fromJson(answer); });
    attempt([&] { return CheckoutResult::fromAnswer(answer); });
    attempt([&] { return OrderCheck::fromAnswer(answer); });
    attempt([&] { return TvLoginScan::fromAnswer(answer); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto parsed = json::parse(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!parsed)
        return 0;
    // The transport hands out an object; any other value comes wrapped as its "data".
    const Json answer = parsed->is_object() ? std::move(*parsed) : Json {{"data", std::move(*parsed)}};
    answers(answer);
    records(answer);
    if (const Json* member = json::member(answer, "data")) {
        if (member->is_object())
            records(*member);
        if (member->is_array()) {
            attempt([&] { return InviteStat::fromList(*member); });
            for (const Json& element : *member)
                if (element.is_object())
                    records(element);
        }
    }
    return 0;
}

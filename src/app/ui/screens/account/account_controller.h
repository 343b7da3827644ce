#pragma once

#include "core/call_result.h"
#include "panel/user_data_service.h"
#include "ui/support/shell_status.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class AppLocalizations;

// The account page without its widgets: the user, the subscription and the common configuration,
// loaded once when the page is made and again, past the caches, when the shell's refresh counter
// changes, after the retry of the error view and when a money page it opened closes. The view keeps
// the previous result (data or failure) while a reload runs. A later answer of an earlier load
// changes nothing; answers after the controller is gone are dropped.
class AccountController final : public QObject {
    Q_OBJECT

public:
    using PageData = UserDataService::AccountPageData;

    // Why the page data could not be loaded.
    struct Failure {
        // The panel's message; none for a time-out or a network failure.
        std::optional<QString> panelMessage;
        // The panel's status; none when it did not answer.
        std::optional<int> statusCode;
        // What else went wrong, where it is more than the network (an answer not understood, …).
        std::optional<QString> reason;
        // 401 or 403: the stored sign-in is no longer good.
        bool authorisation() const { return statusCode == 401 || statusCode == 403; }
        // The panel's words speak of a null token: shown as a call to sign in again.
        bool lostToken() const;
    };

    // The traffic figures of the subscription card.
    struct Usage {
        qint64 used = 0;
        qint64 total = 1;
        double share = 0; // used ÷ total within 0..1; a total of 0 or less is a full bar
    };

    // The six texts the support chat is opened with (not translated).
    struct ChatParameters {
        QString balance, expires, plan, traffic, email, nickname;
        bool operator==(const ChatParameters&) const = default;
    };

    // What the reminder check is asked with; none when it is skipped.
    struct AlertArguments {
        qint64 expiredAt = 0;
        qint64 transferEnable = 0;
        qint64 used = 0;
        bool operator==(const AlertArguments&) const = default;
    };

    // `refreshKey`: the shell's counter when the page is made; only a later change reloads.
    explicit AccountController(UserDataService& userData, int refreshKey = 0, QObject* parent = nullptr);

    bool loading() const { return loads_ > 0; }
    // The retry of the error view runs: the page shows only a loader.
    bool reloading() const { return reloading_; }
    // The last result: data or a failure (none of either before the first one arrives).
    const std::optional<PageData>& data() const { return data_; }
    const std::optional<Failure>& failure() const { return failure_; }
    // Raised by every new result, so the view knows when to build its list again.
    quint64 resultSerial() const { return resultSerial_; }

    // Reads the stored sign-in again, then the page data (past the caches when forced).
    QCoro::Task<> load(bool forceRefresh = false);
    // The error view's retry: forced, with the full-page loader while it runs.
    QCoro::Task<> retry();
    // The shell's counter after a payment; a change reloads past the caches.
    void setRefreshKey(int key);
    int refreshKey() const { return refreshKey_; }

    // Clears the stored sign-in and every user-data cache.
    static QCoro::Task<> signOut();

    // The connection line: the status text when it is not blank, else the label of the status name.
    static QString connectionLabel(const QString& statusText, ShellStatus status, const AppLocalizations* loc);
    static Usage usage(const SubscribeInfo& subscribe);
    static QString planTitle(const SubscribeInfo& subscribe, const AppLocalizations* loc);
    // The expiry line; none when the panel gives no expiry.
    static std::optional<QString> expiryLine(const SubscribeInfo& subscribe, const AppLocalizations* loc);
    // The days until the traffic resets, as the panel sends them; none when it sends none (or null).
    static std::optional<QString> resetDayText(const SubscribeInfo& subscribe);
    // The address, or "未绑定" for the placeholder of a Telegram account.
    static QString emailShown(const QString& email);
    // The balance and the traffic figures as shown: "—" for a figure no panel can mean (below
    // zero, past 2^53), logged once.
    static QString balanceText(qint64 fen);
    static QString trafficText(qint64 bytes);
    static ChatParameters chatParameters(const PageData& data);
    static std::optional<AlertArguments> alertArguments(const SubscribeInfo& subscribe);
    static Failure failureOf(const CallFailure& failure);
    // The panel's words for a refusal (a call to sign in again when they speak of a null token),
    // else the reason, else the message set's network error.
    static QString failureMessage(const Failure& failure, const AppLocalizations* loc);

signals:
    void changed();

private:
    UserDataService& userData_;
    std::optional<PageData> data_;
    std::optional<Failure> failure_;
    quint64 resultSerial_ = 0;
    quint64 generation_ = 0;
    int loads_ = 0;
    int refreshKey_ = 0;
    bool reloading_ = false;
};

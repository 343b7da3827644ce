#pragma once

#include "panel/finance_api.h"
#include "panel/finance_overview.h"
#include "panel/invite_records.h"
#include "panel/promo_overview.h"
#include "panel/promo_records.h"
#include "panel/v2board_api.h"
#include "ui/support/list_tab_loader.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class RemoteConfigService;

// The promotion centre without its widgets: the referral and finance overviews (full mode) or the
// panel's own invite data (native mode, no finance module), the invite codes and their links, the
// record lists, code generation, withdrawal and the transfer of commission to the balance. A
// later answer of an earlier load of the same list changes nothing; answers after the controller
// is gone are dropped.
class PromotionController final : public QObject {
    Q_OBJECT

public:
    enum Tab { records = 0, invitees = 1, withdrawals = 2 };

    // The remote configuration gives the invite links' base when the panel has none.
    explicit PromotionController(RemoteConfigService& remoteConfig, FinanceApi api = FinanceApi(),
        V2BoardApi panelApi = V2BoardApi(), QObject* parent = nullptr);

    bool loading() const { return loading_; }
    bool native() const { return native_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<PromoOverview>& promo() const { return promo_; }
    const std::optional<FinanceOverview>& finance() const { return finance_; }
    const std::optional<InviteFetchData>& invite() const { return invite_; }
    int tab() const { return tab_; }
    int level() const { return level_; }
    bool listLoading() const { return lists_.loading(); }
    const std::optional<QString>& listError() const { return lists_.error(); }
    const QList<PromoRecord>& recordList() const { return records_; }
    const QList<Invitee>& inviteeList() const { return invitees_; }
    const QList<WithdrawRecord>& withdrawalList() const { return withdrawals_; }
    const QList<InviteDetail>& nativeDetails() const { return nativeDetails_; }

    // Commission figures in fen: from the referral overview, else the invite statistics.
    qint64 withdrawable() const;
    qint64 totalCommission() const;
    qint64 pendingCommission() const;
    // The invite codes shown (the first five).
    QList<InviteCode> codes() const;
    // The invite link of a code on the resolved base.
    QString shareUrl(const QString& code) const;

    QCoro::Task<> reload();
    QCoro::Task<> loadList();
    void selectTab(int tab);
    // 1 to 3.
    void selectLevel(int level);

    bool generating() const { return generating_; }
    // A new invite code, then the codes again; one at a time.
    QCoro::Task<> generateCode();

    // ---- withdrawal and transfer ----
    bool withdrawEnabled() const { return finance_ && finance_->withdrawEnabled(); }
    // The payout methods to choose from; "USDT-TRC20" when the panel names none.
    QStringList withdrawMethods() const;
    // Why a withdrawal cannot be sent as typed, or none.
    std::optional<QString> withdrawProblem(const QString& amount, const QString& account, const QString& method) const;
    bool withdrawing() const { return withdrawing_; }
    // Sends a withdrawal that withdrawProblem() lets through; on success the withdrawals list.
    QCoro::Task<> withdraw(QString account, QString amount, QString method);
    // The transfer dialog's amount in fen, or the error to show.
    static std::optional<QString> transferProblem(const QString& amount, qint64 max);
    bool transferring() const { return transferring_; }
    QCoro::Task<> transfer(qint64 amount);

signals:
    void changed();
    void toast(const QString& text, bool error);

private:
    RemoteConfigService& remoteConfig_;
    FinanceApi api_;
    V2BoardApi panelApi_;
    bool loading_ = true;
    bool native_ = false;
    std::optional<QString> error_;
    std::optional<PromoOverview> promo_;
    std::optional<FinanceOverview> finance_;
    std::optional<InviteFetchData> invite_;
    std::optional<QString> inviteBase_;
    int tab_ = records;
    int level_ = 1;
    // Only the latest choice of list fills it (quick taps start overlapping loads).
    ListTabLoader lists_;
    QList<PromoRecord> records_;
    QList<Invitee> invitees_;
    QList<WithdrawRecord> withdrawals_;
    QList<InviteDetail> nativeDetails_;
    quint64 reloadGeneration_ = 0;
    bool generating_ = false;
    bool withdrawing_ = false;
    bool transferring_ = false;
};

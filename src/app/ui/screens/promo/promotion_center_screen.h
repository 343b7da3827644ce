#pragma once

#include <QCoroTask>
#include <QWidget>

class ActionButton;
class ColumnsLayout;
class FinPageStack;
class FinRecordList;
class FinScaffold;
class FinSegment;
class FinStat;
class FinUnavailable;
class PromotionController;
class QBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class TextButton;

// The promotion centre: the commission figures with withdrawal and transfer, the profit-sharing
// rules (or the notice of a panel without the module), the invite codes with their links, and the
// commission, invitee and withdrawal records. The page of PromotionController. Element keys:
// "promo-refresh" (the bar's "fin-refresh"), "promo-retry", "promo-transfer", "promo-withdraw",
// "promo-generate", "promo-code-<i>", "promo-link-<i>", "promo-share-<i>", "fin-segment-<i>",
// "promo-level" (the level segment).
class PromotionCenterScreen final : public QWidget {
    Q_OBJECT

public:
    explicit PromotionCenterScreen(QWidget* parent = nullptr);

    PromotionController* controller() const { return controller_; }
    ColumnsLayout* columns() const { return columns_; }

    QCoro::Task<> openWithdraw();
    QCoro::Task<> openTransfer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildStatsCard();
    void retranslate();
    void refresh();
    void refreshStats();
    void refreshRules();
    void refreshCodes();
    void refreshList();
    QCoro::Task<> share(QString code);

    PromotionController* controller_;
    FinScaffold* scaffold_;
    QLabel* codesTitle_;
    FinPageStack* stack_;
    QScrollArea* scroll_;
    ColumnsLayout* columns_;
    FinStat* withdrawable_;
    FinStat* total_;
    FinStat* pending_;
    QWidget* levelCounts_;
    FinStat* l1_;
    FinStat* l2_;
    FinStat* l3_;
    FinStat* invited_;
    ActionButton* transfer_;
    ActionButton* withdraw_;
    QBoxLayout* buttons_;
    FinUnavailable* notice_;
    QWidget* rulesCard_;
    QVBoxLayout* rules_;
    QVBoxLayout* codes_;
    TextButton* generate_;
    FinRecordList* list_;
    FinSegment* levels_;
};

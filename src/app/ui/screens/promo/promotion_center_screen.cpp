/*
 * Shows commission figures, commission rules, invite codes and record lists, all read from one
 * PromotionController. The constructor builds the lasting widgets once; after that each changed
 * signal runs refresh(), which copies the controller's state into them and builds the rule, code
 * and list rows anew. Two modes run through the page: in native mode a notice replaces the rules
 * card and the list has a single tab, otherwise there are three tabs and a level choice.
 * Withdrawal and transfer are coroutines that open a dialog, wait, check that the page still
 * exists and only then call the controller.
 */
#include "ui/screens/promo/promotion_center_screen.h"

#include "core/async.h"
#include "core/formatters.h"
#include "core/money_input.h"
#include "core/sound_figures.h"
#include "l10n/tr.h"
#include "panel/remote_config_service.h"
#include "platform/share_service.h"
#include "ui/kit/clear_layout.h"
#include "ui/kit/flush_layout.h"
#include "ui/kit/labels.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/screens/promo/amount_dialog.h"
#include "ui/screens/promo/promotion_controller.h"
#include "ui/screens/promo/withdraw_dialog.h"
#include "ui/support/single_press.h"
#include "ui/theme/app_fonts.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/ledger/fin_columns.h"
#include "ui/widgets/ledger/fin_page_stack.h"
#include "ui/widgets/ledger/fin_panel.h"
#include "ui/widgets/ledger/fin_record_list.h"
#include "ui/widgets/ledger/fin_row.h"
#include "ui/widgets/ledger/fin_scaffold.h"
#include "ui/widgets/ledger/fin_segment.h"
#include "ui/widgets/ledger/fin_stat.h"
#include "ui/widgets/ledger/fin_toast.h"
#include "ui/widgets/ledger/fin_unavailable.h"
#include "ui/widgets/text_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// A share of the commission as shown: "—" for one outside 0-100 %, which no panel can mean
// (logged once).
QString shareText(double percent)
{
    // The per cent sign is joined on here, so that the dash for an unusable share stands without
    // one.
    if (soundfigures::isPercent(percent))
        return finance::percentText(percent) + u'%';
    soundfigures::logOnce(
        u"[Promotion]", QStringLiteral("Commission share out of range in the promotion answer: %1").arg(percent));
    return QStringLiteral("\u2014");
}

// The round level number of a rule row; deeper levels on a fainter gold.
class LevelBadge final : public QWidget {
public:
    LevelBadge(int level, qreal opacity, QWidget* parent = nullptr)
        : QWidget(parent)
        , level_(level)
        , opacity_(opacity)
    {
        setFixedSize(22, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The opacity applies to the fill alone; the number is drawn in full light gold on every
        // level.
        p.setBrush(Theme::withOpacity(Theme::gold, opacity_));
        p.drawEllipse(rect());
        p.setPen(Theme::lightGold);
        p.setFont(AppFonts::font(AppFonts::body, 12, QFont::Bold));
        p.drawText(rect(), Qt::AlignCenter, QString::number(level_));
    }

private:
    int level_;
    qreal opacity_;
};

// A count of people: the figure, and its unit for one or for many.
// A count of people with its unit; "—" for a count no panel can mean.
void showPeople(FinStat* stat, qint64 count, QStringView tag, const QString& name)
{
    // The finished text serves twice, as the figure and as the n that picks the unit, so for an
    // unusable count trf() gets the dash instead of a number.
    const QString n = soundfigures::countOrDash(count, tag, name);
    stat->setValue(n);
    stat->setUnit(l10n::trf(u"{n|人|人}", {{"n", n}}));
}

// A code in its monospaced box.
QLabel* codeBox(const QString& code)
{
    QLabel* l = kit::textLabel(code, 14, Theme::lightGold);
    l->setFont(AppFonts::monoFont(14, QFont::DemiBold));
    l->setContentsMargins(10, 6, 10, 6);
    // A label does not paint its palette's Window colour by itself; without this the dark box
    // would not appear.
    l->setAutoFillBackground(true);
    // Starts from the label's own palette so that the text colour set by textLabel() stays.
    QPalette p = l->palette();
    p.setColor(QPalette::Window, Theme::deep);
    l->setPalette(p);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// Commission earned reads green; one taken back (a negative amount) red.
QColor commissionColour(qint64 amount)
{
    // Zero counts as earned and is green.
    return amount < 0 ? Theme::error : Theme::success;
}

QString levelLabel(qint64 level)
{
    // Each number gets a name: 1 and anything below read as direct, 2 as second level, and 3 and
    // anything above as third.
    if (level <= 1)
        return l10n::tr(u"直推");
    return level == 2 ? l10n::tr(u"二级") : l10n::tr(u"三级");
}

} // namespace

// Builds the left column from top to bottom (figures, notice, rules, codes), then the list card,
// then the frame around them. The end depends on its order: retranslate() and refresh() write to
// widgets made throughout the constructor, and the first reload starts last, when the signals are
// connected and there is something to show its progress in.
PromotionCenterScreen::PromotionCenterScreen(QWidget* parent)
    : QWidget(parent)
    , controller_(new PromotionController(RemoteConfigService::instance(), FinanceApi(), V2BoardApi(), this))
{
    // A local helper that hands out its scroll area and left column to be filled; finish() further
    // down takes the list card and yields the page's body.
    FinColumns body;
    scroll_ = body.scrollArea();
    columns_ = body.columns();
    QVBoxLayout* lc = body.left();
    lc->addWidget(buildStatsCard());
    // Created without texts; retranslate() sets them and refreshRules() decides whether the notice
    // shows.
    notice_ = new FinUnavailable(QString(), QString());
    lc->addWidget(notice_);
    auto* rules = new QWidget;
    // rules_ is kept because refreshRules() empties and refills this layout; the panel around it
    // stays.
    rules_ = new QVBoxLayout(rules);
    rules_->setContentsMargins(0, 0, 0, 0);
    rules_->setSpacing(10);
    rulesCard_ = new FinPanel(rules);
    lc->addWidget(rulesCard_);

    auto* codes = new QWidget;
    auto* cc = kit::flushColumn(codes, 10);
    auto* header = new QHBoxLayout;
    codesTitle_ = kit::textLabel(QString(), 15, Theme::text, QFont::Bold);
    header->addWidget(codesTitle_);
    header->addStretch(1);
    generate_ = new TextButton;
    generate_->setObjectName(QStringLiteral("promo-generate"));
    // Every press asks for a new code, so a double click must not count as two. While a request
    // runs, refreshCodes() keeps the button off.
    ui::takeDoubleClickAsOnePress(generate_);
    generate_->setIcon(AppIcon::add);
    generate_->setAction([this] { async::fireAndForget(controller_->generateCode(), QStringLiteral("[Promotion]")); });
    header->addWidget(generate_);
    cc->addLayout(header);
    codes_ = new QVBoxLayout;
    codes_->setSpacing(8);
    cc->addLayout(codes_);
    lc->addWidget(new FinPanel(codes));

    list_ = new FinRecordList([this](int i) { controller_->selectTab(i); });
    // The segment counts from 0 and the controller's levels from 1: picking index 2 selects level
    // 3. refreshList() takes the 1 off again.
    levels_ = new FinSegment({}, 0, [this](int i) { controller_->selectLevel(i + 1); });
    levels_->setObjectName(QStringLiteral("promo-level"));
    list_->addAboveList(levels_);
    auto* listCard = new FinPanel(list_);
    listCard->setObjectName(QStringLiteral("promo-list"));

    // The two callbacks differ on purpose: the one given to finish() returns the reload's task, so
    // its caller can wait for the end, while the other only starts a reload and logs under the
    // page's tag.
    stack_
        = new FinPageStack(QStringLiteral("promo"), body.finish(listCard, [this]() { return controller_->reload(); }),
            [this] { async::fireAndForget(controller_->reload(), QStringLiteral("[Promotion]")); });

    scaffold_ = new FinScaffold(
        QString(), stack_, [this] { async::fireAndForget(controller_->reload(), QStringLiteral("[Promotion]")); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scaffold_);

    // A single signal covers every kind of change, so a refresh takes in the whole page and not
    // just the part that changed.
    connect(controller_, &PromotionController::changed, this, &PromotionCenterScreen::refresh);
    connect(controller_, &PromotionController::toast, this,
        [this](const QString& text, bool error) { finance::finToast(this, text, error); });
    retranslate();
    refresh();
    async::fireAndForget(controller_->reload(), QStringLiteral("[Promotion]"));
}

// Sets the texts that depend on the language alone. The withdraw button's label, the tabs and all
// rebuilt rows depend on the controller's state too and get their text in refresh(), so a change
// of language needs both.
void PromotionCenterScreen::retranslate()
{
    scaffold_->setTitle(l10n::tr(u"推广中心"));
    notice_->setTexts(l10n::tr(u"推广中心（三级分润）未开通"),
        l10n::tr(u"三级统计、下级名单与佣金提现需要面板开通推广中心后使用。当前显示原生邀请数据。"));
    codesTitle_->setText(l10n::tr(u"我的邀请码"));
    generate_->setLabel(l10n::tr(u"生成"));
    withdrawable_->setLabel(l10n::tr(u"可提现佣金"));
    total_->setLabel(l10n::tr(u"累计佣金"));
    pending_->setLabel(l10n::tr(u"确认中"));
    l1_->setLabel(l10n::tr(u"直推"));
    l2_->setLabel(l10n::tr(u"二级"));
    l3_->setLabel(l10n::tr(u"三级"));
    invited_->setLabel(l10n::tr(u"已邀请"));
    transfer_->setLabel(l10n::tr(u"转入余额"));
}

void PromotionCenterScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        refresh();
    }
    QWidget::changeEvent(event);
}

// Builds the figures card with empty values for refreshStats() to fill. levelCounts_ and invited_
// are alternatives: both are built here, and one of them is shown at a time.
QWidget* PromotionCenterScreen::buildStatsCard()
{
    auto* inner = new QWidget;
    auto* c = kit::flushColumn(inner, 14);
    withdrawable_ = new FinStat(l10n::tr(u"可提现佣金"), QString(), std::nullopt, true, AppIcon::savings);
    withdrawable_->setObjectName(QStringLiteral("promo-withdrawable"));
    c->addWidget(withdrawable_);
    auto* money = new QHBoxLayout;
    money->setSpacing(12);
    total_ = new FinStat(l10n::tr(u"累计佣金"), QString());
    total_->setObjectName(QStringLiteral("promo-total"));
    pending_ = new FinStat(l10n::tr(u"确认中"), QString());
    pending_->setObjectName(QStringLiteral("promo-pending"));
    money->addWidget(total_, 1);
    money->addWidget(pending_, 1);
    c->addLayout(money);
    levelCounts_ = new QWidget;
    auto* counts = kit::flushRow(levelCounts_, 12);
    l1_ = new FinStat(l10n::tr(u"直推"), QString(), QString());
    l2_ = new FinStat(l10n::tr(u"二级"), QString(), QString());
    l3_ = new FinStat(l10n::tr(u"三级"), QString(), QString());
    counts->addWidget(l1_, 1);
    counts->addWidget(l2_, 1);
    counts->addWidget(l3_, 1);
    c->addWidget(levelCounts_);
    invited_ = new FinStat(l10n::tr(u"已邀请"), QString(), QString());
    invited_->setObjectName(QStringLiteral("promo-invited"));
    c->addWidget(invited_);
    // A plain QBoxLayout, because eventFilter() switches its direction when the buttons no longer
    // fit side by side.
    auto* buttons = new QBoxLayout(QBoxLayout::LeftToRight);
    buttons->setSpacing(10);
    transfer_ = new ActionButton(ActionButton::Kind::outlined, l10n::tr(u"转入余额"),
        [this] { async::fireAndForget(openTransfer(), QStringLiteral("[Promotion]")); });
    transfer_->setObjectName(QStringLiteral("promo-transfer"));
    transfer_->setIcon(AppIcon::swapHoriz);
    transfer_->setHeight(42);
    withdraw_ = new ActionButton(ActionButton::Kind::primary, l10n::tr(u"申请提现"),
        [this] { async::fireAndForget(openWithdraw(), QStringLiteral("[Promotion]")); });
    withdraw_->setObjectName(QStringLiteral("promo-withdraw"));
    withdraw_->setIcon(AppIcon::outbox);
    withdraw_->setHeight(42);
    buttons->addWidget(transfer_, 1);
    buttons->addWidget(withdraw_, 1);
    c->addLayout(buttons);
    buttons_ = buttons;
    // Installed after buttons_, transfer_ and withdraw_ are set, since eventFilter() reads all
    // three without testing them.
    inner->installEventFilter(this);
    return new FinPanel(inner, true);
}

bool PromotionCenterScreen::eventFilter(QObject* watched, QEvent* event)
{
    // A resize changes the room and a layout request can mean a new label, such as another
    // language or the other withdraw text, with other size hints. Both need the same test.
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
        // Side by side while both labels fit (equal halves), else one above the other.
        auto* inner = static_cast<QWidget*>(watched);
        // With a width of 400 and a spacing of 10 each half is 195: buttons that want 150 and 190
        // stay side by side, but if one wants 200 they are stacked.
        const int half = (inner->width() - buttons_->spacing()) / 2;
        const bool fits = transfer_->sizeHint().width() <= half && withdraw_->sizeHint().width() <= half;
        const auto direction = fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (buttons_->direction() != direction)
            buttons_->setDirection(direction);
    }
    // The event is only observed; the base class lets it go on to the watched widget, which still
    // lays itself out.
    return QWidget::eventFilter(watched, event);
}

void PromotionCenterScreen::refresh()
{
    const PromotionController& c = *controller_;
    // The stack gets the loading and error state first, but the parts below are refreshed whatever
    // it shows, so they are up to date when it turns back to them.
    stack_->showState(c.loading(), c.error());
    refreshStats();
    refreshRules();
    refreshCodes();
    refreshList();
}

void PromotionCenterScreen::refreshStats()
{
    const PromotionController& c = *controller_;
    const QStringView tag = u"[Promotion]";
    withdrawable_->setValue(
        soundfigures::amountOrDash(c.withdrawable(), tag, QStringLiteral("Withdrawable commission")));
    total_->setValue(soundfigures::amountOrDash(c.totalCommission(), tag, QStringLiteral("Total commission")));
    pending_->setValue(soundfigures::amountOrDash(c.pendingCommission(), tag, QStringLiteral("Pending commission")));
    // The counts per level come with the promotion answer; without one the single count of
    // registered users takes their place.
    levelCounts_->setVisible(c.promo().has_value());
    invited_->setVisible(!c.promo());
    if (c.promo()) {
        showPeople(l1_, c.promo()->l1Count(), tag, QStringLiteral("Direct referrals"));
        showPeople(l2_, c.promo()->l2Count(), tag, QStringLiteral("Second-level referrals"));
        showPeople(l3_, c.promo()->l3Count(), tag, QStringLiteral("Third-level referrals"));
    }
    // Filled even while hidden, with 0 when there is no invite answer.
    showPeople(
        invited_, c.invite() ? c.invite()->stat().registeredCount() : 0, tag, QStringLiteral("Registered users"));
    // Zero or a negative amount leaves nothing to transfer, and a running transfer must finish
    // first. openTransfer() makes the same two tests.
    transfer_->setEnabled(c.withdrawable() > 0 && !c.transferring());
    transfer_->setBusy(c.transferring());
    // The label depends on the mode, which is why retranslate() leaves it out.
    withdraw_->setLabel(c.native() ? l10n::tr(u"提现未开通") : l10n::tr(u"申请提现"));
    withdraw_->setEnabled(c.withdrawEnabled() && !c.withdrawing());
    withdraw_->setBusy(c.withdrawing());
}

void PromotionCenterScreen::refreshRules()
{
    const PromotionController& c = *controller_;
    notice_->setVisible(c.native());
    rulesCard_->setVisible(!c.native());
    // Removes the heading as well as the rows, so the heading is added again on every refresh.
    kit::clearLayout(rules_);
    rules_->addWidget(kit::textLabel(l10n::tr(u"分润规则"), 15, Theme::text, QFont::Bold));
    if (!c.promo())
        return;
    const PromoOverview& p = *c.promo();
    const double rate = p.rate().toDouble();
    // With distribution on, each level gets a row with its own share; with it off, one line gives
    // the whole rate to the direct level.
    if (p.distribution_enable()) {
        static const char16_t* labels[] = {u"直推（一级）", u"二级", u"三级"};
        static const qreal opacities[] = {0.35, 0.25, 0.15};
        // Each split is a per cent of the rate: a rate of 20 with splits of 50, 30 and 20 shows
        // 10, 6 and 4. A split out of range goes to shareText() unscaled, because 150 of a rate of
        // 20 would come to 30 and look like a real share.
        const QList<Number> split = p.split();
        // The label and opacity tables hold three entries, so further splits are not shown; a
        // shorter list gives fewer rows.
        for (int i = 0; i < qMin(3, int(split.size())); ++i) {
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            row->addWidget(new LevelBadge(i + 1, opacities[i]));
            row->addWidget(kit::textLabel(l10n::tr(labels[i]), 13, Theme::text), 1);
            // A level's split outside 0-100 % makes its share "—" too.
            QLabel* pct = kit::textLabel(
                shareText(soundfigures::isPercent(split[i].toDouble()) ? rate * split[i].toDouble() / 100.0
                                                                       : split[i].toDouble()),
                15, Theme::lightGold, QFont::Bold);
            pct->setObjectName(QStringLiteral("promo-rule-%1").arg(i));
            row->addWidget(pct);
            rules_->addLayout(row);
        }
    } else {
        // A rate no panel can mean reads "—", without a per cent sign after it.
        const QString lineText = soundfigures::isPercent(rate)
            ? l10n::trf(u"直推返佣 {p}%", {{"p", finance::percentText(rate)}})
            : l10n::trf(u"直推返佣 {p}%", {{"p", shareText(rate)}})
                  .replace(QStringLiteral("\u2014%"), QStringLiteral("\u2014"));
        QLabel* line = kit::textLabel(lineText, 14, Theme::lightGold, QFont::DemiBold);
        // The same key as the first row of the other branch, so the direct level's share is found
        // under one name in both.
        line->setObjectName(QStringLiteral("promo-rule-0"));
        rules_->addWidget(line);
    }
    QLabel* note = kit::textLabel(
        l10n::trf(u"按下级订单金额计算；订单完成满 {d} 天后佣金到账；{r}。",
            {{"d", QString::number(p.confirmDays())},
                {"r", p.first_time_only() ? l10n::tr(u"仅下级首单返佣") : l10n::tr(u"下级每单都返佣")}}),
        12, Theme::muted);
    note->setWordWrap(true);
    note->setObjectName(QStringLiteral("promo-rule-note"));
    rules_->addWidget(note);
}

// Rebuilds the code rows from the controller's list. The element keys count by position, so a key
// can stand for another code after a refresh.
void PromotionCenterScreen::refreshCodes()
{
    const PromotionController& c = *controller_;
    generate_->setEnabled(!c.generating());
    kit::clearLayout(codes_);
    const QList<InviteCode> codes = c.codes();
    if (codes.isEmpty()) {
        QLabel* hint = kit::textLabel(l10n::tr(u"暂无邀请码，点「生成」创建"), 12, Theme::muted);
        hint->setObjectName(QStringLiteral("promo-no-codes"));
        codes_->addWidget(hint);
        return;
    }
    for (int i = 0; i < codes.size(); ++i) {
        // A copy for the two button callbacks: they run long after this loop and its list are
        // gone.
        const QString code = codes[i].code();
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        QLabel* box = codeBox(code);
        box->setObjectName(QStringLiteral("promo-code-%1").arg(i));
        row->addWidget(box, 1);
        auto* link = new IconButton(AppIcon::link, l10n::tr(u"复制链接"),
            [this, code] { finance::copyText(this, controller_->shareUrl(code), l10n::tr(u"已复制邀请链接")); });
        link->setObjectName(QStringLiteral("promo-link-%1").arg(i));
        link->setColour(Theme::gold);
        link->setIconSize(20);
        row->addWidget(link);
        auto* shareButton = new IconButton(AppIcon::share, l10n::tr(u"分享"),
            [this, code] { async::fireAndForget(share(code), QStringLiteral("[Promotion]")); });
        shareButton->setObjectName(QStringLiteral("promo-share-%1").arg(i));
        shareButton->setColour(Theme::gold);
        shareButton->setIconSize(20);
        row->addWidget(shareButton);
        codes_->addLayout(row);
    }
}

// Takes the code by value, since the coroutine goes on after a wait in which refreshCodes() may
// have deleted the button, and its callback, that started it.
QCoro::Task<> PromotionCenterScreen::share(QString code)
{
    const QPointer<PromotionCenterScreen> self(this);
    const QString text = l10n::trf(u"曜禾云加速 {u}", {{"u", controller_->shareUrl(code)}});
    const bool shared = co_await ShareService::instance().shareText(text);
    // The page may have been closed during the wait, so self is tested first. The message appears
    // just when sharing worked by copying to the clipboard; any other way of sharing gets none
    // from here.
    if (self && shared && ShareService::instance().sharesByClipboard())
        if (SnackBarHost* host = SnackBarHost::of(self))
            host->showMessage(l10n::tr(u"已复制"), 2000ms);
}

// Sets the tabs and the level choice first, then lets a loading or failed list end the work, and
// last adds the rows of the current tab. Each tab has its own text for an empty list.
void PromotionCenterScreen::refreshList()
{
    const PromotionController& c = *controller_;
    FinSegment* segment = list_->segment();
    if (c.native()) {
        segment->setItems({l10n::tr(u"返佣记录")});
        // Native mode has one tab, so the index is fixed here and the controller's tab is not
        // asked.
        segment->setIndex(0);
    } else {
        segment->setItems({l10n::tr(u"推广记录"), l10n::tr(u"下级名单"), l10n::tr(u"提现记录")});
        segment->setIndex(c.tab());
    }
    levels_->setItems({l10n::tr(u"直推"), l10n::tr(u"二级"), l10n::tr(u"三级")});
    levels_->setIndex(c.level() - 1);
    // The level choice belongs to the invitee list alone and is hidden while that list loads or
    // has failed.
    levels_->setVisible(!c.native() && c.tab() == PromotionController::invitees && !c.listLoading() && !c.listError());
    // True means the list is showing its loading or error state, so no rows and no empty text may
    // follow.
    if (list_->showState(c.listLoading(), c.listError()))
        return;
    if (c.native()) {
        if (c.nativeDetails().isEmpty()) {
            list_->showEmpty(l10n::tr(u"暂无返佣记录"));
            return;
        }
        for (const InviteDetail& d : c.nativeDetails()) {
            // The same amount gives both the signed text and the colour, so a commission taken
            // back shows as negative and red.
            list_->addRow(new FinRow(l10n::tr(u"返佣"), fmtTime(d.created_at()),
                signedFen(d.commission_balance().toInt()), commissionColour(d.commission_balance().toInt())));
        }
        return;
    }
    // Each tab's branch ends with a return; what is left after records and invitees is the
    // withdrawals tab, which has no test of its own.
    if (c.tab() == PromotionController::records) {
        if (c.recordList().isEmpty()) {
            list_->showEmpty(l10n::tr(u"暂无推广记录\n下级购买套餐后，佣金在确认期结束后显示在这里"));
            return;
        }
        for (const PromoRecord& r : c.recordList()) {
            list_->addRow(new FinRow(levelLabel(r.level()) + QStringLiteral(" · ") + r.from(),
                l10n::trf(u"{t} · 订单 ¥{v}", {{"t", fmtTime(r.created_at())}, {"v", fen(r.order_amount())}}),
                signedFen(r.amount()), commissionColour(r.amount())));
        }
        return;
    }
    if (c.tab() == PromotionController::invitees) {
        if (c.inviteeList().isEmpty()) {
            list_->showEmpty(l10n::tr(u"暂无下级"));
            return;
        }
        for (const Invitee& i : c.inviteeList()) {
            // For an invitee the place of the amount holds the purchase state, and has_paid()
            // picks its text and colour together.
            list_->addRow(new FinRow(i.email(), l10n::trf(u"注册 {t}", {{"t", fmtTime(i.created_at())}}),
                i.has_paid() ? l10n::tr(u"已购买") : l10n::tr(u"未购买"),
                i.has_paid() ? Theme::success : Theme::muted));
        }
        return;
    }
    if (c.withdrawalList().isEmpty()) {
        list_->showEmpty(l10n::tr(u"暂无提现记录"));
        return;
    }
    for (const WithdrawRecord& w : c.withdrawalList()) {
        QString subtitle = fmtTime(w.created_at()) + QStringLiteral(" · ") + w.method() + u' ' + w.account();
        // The remark is optional and goes on a line of its own; a missing or blank one adds no
        // empty line.
        if (w.remark() && !w.remark()->isEmpty())
            subtitle += u'\n' + *w.remark();
        // Brings every status into 0 to 2, the three that have a label: -1 is shown as 0, under
        // review, and 7 as 2, rejected. A new status would need its own case here, or it would
        // read as rejected.
        const qint64 s = qBound(qint64(0), w.status(), qint64(2));
        const QString label = s == 0 ? l10n::tr(u"审核中") : (s == 1 ? l10n::tr(u"已打款") : l10n::tr(u"已驳回"));
        const QColor colour = s == 0 ? Theme::warning : (s == 1 ? Theme::success : Theme::muted);
        list_->addRow(new FinRow(l10n::trf(u"提现 ¥{v}", {{"v", fen(w.amount())}}), subtitle, label, colour));
    }
}

QCoro::Task<> PromotionCenterScreen::openWithdraw()
{
    // Tested again at the press, because the button's state dates from the last refresh.
    if (!controller_->withdrawEnabled() || controller_->withdrawing())
        co_return;
    const QPointer<PromotionCenterScreen> self(this);
    // The dialog keeps the check below as a callback, so it gets a guarded pointer of its own;
    // once the controller is gone the callback reports no problem.
    const QPointer<PromotionController> c(controller_);
    auto* dialog = new WithdrawDialog(controller_->withdrawable(), controller_->finance()->withdrawMin(),
        controller_->withdrawMethods(), [c](const QString& amount, const QString& account, const QString& method) {
            return c ? c->withdrawProblem(amount, account, method) : std::optional<QString>();
        });
    dialog->setObjectName(QStringLiteral("withdraw-dialog"));
    OverlayHost* host = OverlayHost::of(this);
    // Waits until the dialog closes; closing it without a request gives an empty result, and
    // nothing is sent.
    const std::optional<WithdrawRequest> request = co_await host->open<WithdrawRequest>(dialog, DialogFrame::options());
    // The page is tested before controller_ is read, since it may have been destroyed while the
    // dialog was open.
    if (!self || !request)
        co_return;
    // Mind the order: the account comes first here, while withdrawProblem() takes the amount
    // first.
    co_await controller_->withdraw(request->account, request->amount, request->method);
}

QCoro::Task<> PromotionCenterScreen::openTransfer()
{
    // Read once, so that the hint in the dialog and the check afterwards use the same limit.
    const qint64 max = controller_->withdrawable();
    if (max <= 0 || controller_->transferring())
        co_return;
    const QPointer<PromotionCenterScreen> self(this);
    auto* dialog
        = new AmountDialog(l10n::tr(u"佣金转余额"), l10n::trf(u"可转 ¥{v}", {{"v", fen(max)}}), l10n::tr(u"转入余额"));
    dialog->setObjectName(QStringLiteral("transfer-dialog"));
    OverlayHost* host = OverlayHost::of(this);
    // AmountDialog returns the text unchecked; cancelling gives an empty result and ends the
    // transfer here.
    const std::optional<QString> text = co_await host->open<QString>(dialog, DialogFrame::options());
    if (!self || !text)
        co_return;
    // Has to come before the conversion: the amount is dereferenced below without a test, which
    // relies on text that is no valid amount having been turned away here.
    if (const std::optional<QString> problem = PromotionController::transferProblem(*text, max)) {
        finance::finToast(this, *problem, true);
        co_return;
    }
    // The field takes yuan and the controller fen, a hundredth of it: 12.50 becomes 1250.
    const std::optional<qint64> amount = finance::yuanToFen(*text);
    co_await controller_->transfer(*amount);
}

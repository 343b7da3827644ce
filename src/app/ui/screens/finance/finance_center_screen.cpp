/*
 * Lays out the finance page and redraws it from a FinanceCenterController. The constructor builds
 * the lasting widgets, connects the controller's signals and starts the first load; from then on
 * each changed() signal runs refresh(), which reads the getters and goes on to the top-up card and
 * the records. Input takes the other way: taps and typing call the controller, and their effect
 * comes back through the same signal. Fixed texts are registered with retext() for a language
 * change, while texts that depend on data are written by the refresh methods.
 */
#include "ui/screens/finance/finance_center_screen.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/formatters.h"
#include "core/money_input.h"
#include "core/sound_figures.h"
#include "l10n/tr.h"
#include "ui/kit/accessible_name.h"
#include "ui/kit/card_paint.h"
#include "ui/kit/clear_layout.h"
#include "ui/kit/flush_layout.h"
#include "ui/kit/labels.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/tv_tap.h"
#include "ui/screens/finance/deposit_dialog.h"
#include "ui/screens/finance/finance_center_controller.h"
#include "ui/theme/app_fonts.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/ledger/columns_layout.h"
#include "ui/widgets/ledger/fin_columns.h"
#include "ui/widgets/ledger/fin_field.h"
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
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A preset amount of the top-up grid, 2.6 times wider than high up to a button's height.
class PresetCell final : public TvTap {
public:
    PresetCell(qint64 amount, QWidget* parent)
        : TvTap(parent)
        , amount_(amount)
    {
        setBorderRadius(12);
        setCursor(Qt::PointingHandCursor);
        setAccessibleRole(AccessibleRole::radioButton);
        // The amount is painted by hand and is not a text property of the widget, so the
        // accessible name has to carry it: 5000 reads "¥50".
        kit::setAccessibleName(this, QStringLiteral("¥") + fen(amount_));
        // The policy flag and hasHeightForWidth() both tell the layout that a cell's height
        // follows from the width the grid gives it.
        QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Preferred);
        p.setHeightForWidth(true);
        setSizePolicy(p);
    }
    // Called for the cells on every refresh, so the comparison keeps an unchanged cell from
    // repainting and setting its checked state again.
    void setMarked(bool marked)
    {
        if (marked_ != marked) {
            marked_ = marked;
            setAccessibleChecked(marked);
            update();
        }
    }
    bool marked() const { return marked_; }
    bool hasHeightForWidth() const override { return true; }
    // In the one-column layout the cells are wide; past a button's height they only fill the page.
    int heightForWidth(int w) const override { return qMin(qRound(w / 2.6), 52); }
    // Both hints keep the 2.6 ratio: 104 gives 40 and 60 gives 23. A cell 200 wide would come to
    // 77 and is held at 52 by the cap above.
    QSize sizeHint() const override { return {104, 40}; }
    QSize minimumSizeHint() const override { return {60, 23}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        kit::paintCard(p, rect(), 12, marked_ ? Theme::withOpacity(Theme::gold, 0.16) : Theme::deep,
            marked_ ? Theme::gold : Theme::outline);
        p.setFont(AppFonts::font(AppFonts::body, 15, QFont::DemiBold));
        p.setPen(marked_ ? Theme::lightGold : Theme::text);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("¥") + fen(amount_));
    }

private:
    qint64 amount_;
    bool marked_ = false;
};

// The small bordered "TRC20" mark of the top-up header.
QLabel* badge(const QString& text)
{
    QLabel* l = kit::textLabel(text, 11, Theme::gold, QFont::DemiBold);
    l->setContentsMargins(8, 2, 8, 2);
    l->setAutoFillBackground(false);
    l->setFrameShape(QFrame::Box);
    QPalette p = l->palette();
    // A plain QFrame box is drawn in the palette's WindowText colour, so this is what makes the
    // border gold.
    p.setColor(QPalette::WindowText, Theme::gold);
    l->setPalette(p);
    return l;
}

// A status outside 0 to 2 is drawn as the nearest known one: -1 as waiting, 5 as expired.
// depositLabel() clamps in the same way, so colour and text agree.
QColor depositColour(qint64 status)
{
    const qint64 s = qBound(qint64(0), status, qint64(2));
    return s == 0 ? Theme::warning : (s == 1 ? Theme::success : Theme::muted);
}

QString depositLabel(qint64 status)
{
    const qint64 s = qBound(qint64(0), status, qint64(2));
    return s == 0 ? l10n::tr(u"待支付") : (s == 1 ? l10n::tr(u"已到账") : l10n::tr(u"已过期"));
}

} // namespace

FinanceCenterScreen::FinanceCenterScreen(qint64 balance, QWidget* parent)
    : QWidget(parent)
    , controller_(new FinanceCenterController(balance, FinanceApi(), this))
{
    stack_ = new FinPageStack(QStringLiteral("fin"), buildContent(),
        [this] { async::fireAndForget(controller_->reload(), QStringLiteral("[Finance]")); });

    scaffold_ = new FinScaffold(l10n::tr(u"财务中心"), stack_,
        [this] { async::fireAndForget(controller_->reload(), QStringLiteral("[Finance]")); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scaffold_);

    controller_->setDepositDialog([this](DepositOrder order) { return showDeposit(std::move(order)); });
    connect(controller_, &FinanceCenterController::changed, this, &FinanceCenterScreen::refresh);
    connect(controller_, &FinanceCenterController::toast, this,
        [this](const QString& text, bool error) { finance::finToast(this, text, error); });
    // Shows the loading state and the balance the opener gave. The load starts last because
    // reload() runs at once up to its first wait and emits changed() on the way, so the widgets
    // and connections must already be in place.
    refresh();
    async::fireAndForget(controller_->reload(), QStringLiteral("[Finance]"));
}

// Runs `apply` now, which sets the first text, and keeps it for changeEvent() to run again. The
// functions hold plain pointers, so use this only for widgets that live as long as the screen;
// preset cells and record rows are replaced and get their texts from the refresh methods.
void FinanceCenterScreen::retext(std::function<void()> apply)
{
    apply();
    retexts_.append(std::move(apply));
}

QWidget* FinanceCenterScreen::buildContent()
{
    FinColumns body;
    scroll_ = body.scrollArea();
    columns_ = body.columns();
    QVBoxLayout* lc = body.left();
    lc->addWidget(buildBalanceCard());
    topUp_ = buildTopUpCard();
    lc->addWidget(topUp_);
    auto* unavailable = new FinUnavailable(QString(), QString());
    unavailable_ = unavailable;
    retext([unavailable] {
        unavailable->setTexts(l10n::tr(u"财务中心未开通"),
            l10n::tr(u"USDT 充值、充值记录与余额流水需要面板开通财务中心后使用。当前仅显示余额与已支付订单。"));
    });
    lc->addWidget(unavailable_);

    records_ = new FinRecordList([this](int i) { controller_->selectTab(i); });
    auto* recordsCard = new FinPanel(records_);
    recordsCard->setObjectName(QStringLiteral("fin-records"));

    // Gives the reload's task to the caller, who can wait for its end; the two callbacks in the
    // constructor start a reload without waiting.
    return body.finish(recordsCard, [this]() { return controller_->reload(); });
}

QWidget* FinanceCenterScreen::buildBalanceCard()
{
    auto* inner = new QWidget;
    auto* c = kit::flushColumn(inner, 0);
    balance_ = new FinStat(QString(), QString(), std::nullopt, true, AppIcon::accountBalanceWallet);
    retext([this] { balance_->setLabel(l10n::tr(u"账户余额")); });
    balance_->setObjectName(QStringLiteral("fin-balance"));
    c->addWidget(balance_);
    // Both figures come from the overview, so they share one widget that refresh() hides as a
    // whole until there is one.
    commissionRow_ = new QWidget;
    auto* row = new QHBoxLayout(commissionRow_);
    row->setContentsMargins(0, 14, 0, 0);
    row->setSpacing(12);
    commission_ = new FinStat(QString(), QString());
    frozen_ = new FinStat(QString(), QString());
    retext([this] {
        commission_->setLabel(l10n::tr(u"佣金余额"));
        frozen_->setLabel(l10n::tr(u"提现冻结"));
    });
    row->addWidget(commission_, 1);
    row->addWidget(frozen_, 1);
    c->addWidget(commissionRow_);
    c->addSpacing(10);
    QLabel* note = kit::textLabel(QString(), 11, Theme::muted);
    retext([note] { note->setText(l10n::tr(u"余额可直接用于购买 / 续费套餐（下单时自动抵扣）")); });
    note->setWordWrap(true);
    c->addWidget(note);
    return new FinPanel(inner, true);
}

QWidget* FinanceCenterScreen::buildTopUpCard()
{
    auto* inner = new QWidget;
    auto* c = kit::flushColumn(inner, 0);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* icon = new QLabel;
    icon->setPixmap(AppIcons::pixmap(AppIcon::currencyExchange, 18, Theme::gold, devicePixelRatioF()));
    header->addWidget(icon);
    QLabel* title = kit::textLabel(QString(), 15, Theme::text, QFont::Bold);
    retext([title] { title->setText(l10n::tr(u"USDT 充值")); });
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(badge(QStringLiteral("TRC20")));
    c->addLayout(header);
    c->addSpacing(12);
    QLabel* choose = kit::textLabel(QString(), 12, Theme::muted);
    retext([choose] { choose->setText(l10n::tr(u"选择金额（元）")); });
    c->addWidget(choose);
    c->addSpacing(8);
    // Left empty here; rebuildPresets() fills it at the first refresh and again whenever the
    // amounts differ.
    presetGrid_ = new QWidget;
    auto* grid = new QGridLayout(presetGrid_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    c->addWidget(presetGrid_);
    c->addSpacing(12);
    amount_ = new FinField(QString(), true, QStringLiteral("¥ "));
    retext([this] { amount_->setHint(l10n::tr(u"自定义金额")); });
    amount_->setObjectName(QStringLiteral("fin-amount"));
    // The text typeAmount() returns is not needed here: it emits changed(), and the refresh that
    // follows writes the kept text back into the field. Typing "12a3" thus leaves "12".
    connect(amount_, &FinField::edited, this, [this](const QString& text) { controller_->typeAmount(text); });
    c->addWidget(amount_);
    c->addSpacing(8);
    // Has no retext() entry because its text depends on the overview; refreshTopUp() writes it,
    // also after a language change.
    limits_ = kit::textLabel(QString(), 11, Theme::muted);
    limits_->setWordWrap(true);
    c->addWidget(limits_);
    c->addSpacing(12);
    pay_ = new ActionButton(ActionButton::Kind::primary, QString(),
        [this] { async::fireAndForget(controller_->pay(), QStringLiteral("[Finance]")); });
    pay_->setObjectName(QStringLiteral("fin-pay"));
    pay_->setHeight(44);
    retext([this] { pay_->setLabel(l10n::tr(u"去支付")); });
    c->addWidget(pay_);
    c->addSpacing(10);
    QLabel* foot = kit::textLabel(QString(), 11, Theme::muted);
    retext([foot] {
        foot->setText(l10n::tr(
            u"支付页会显示实付 USDT 数量与收款地址，请按页面的精确数量转账，约 10 分钟内有效，到账后余额自动增加。"));
    });
    foot->setWordWrap(true);
    c->addWidget(foot);
    return new FinPanel(inner);
}

void FinanceCenterScreen::refresh()
{
    const FinanceCenterController& c = *controller_;
    stack_->showState(c.loading(), c.error());
    balance_->setValue(soundfigures::amountOrDash(c.balance(), u"[Finance]", QStringLiteral("Balance")));
    commissionRow_->setVisible(c.overview().has_value());
    if (c.overview()) {
        commission_->setValue(soundfigures::amountOrDash(
            c.overview()->commission_balance(), u"[Finance]", QStringLiteral("Commission balance")));
        frozen_->setValue(
            soundfigures::amountOrDash(c.overview()->withdraw_frozen(), u"[Finance]", QStringLiteral("Frozen amount")));
    }
    // At most one of the two cards shows. Before the first overview, or when the first load failed
    // for another reason than a missing finance module, both stay hidden.
    topUp_->setVisible(!c.native() && c.overview().has_value());
    unavailable_->setVisible(c.native());
    refreshTopUp();
    refreshRecords();
}

void FinanceCenterScreen::rebuildPresets()
{
    const QList<qint64> presets = controller_->presets();
    // Refreshes come with every keystroke and tap, so the cells are kept while the amounts stay
    // the same. Without this test a tap on a preset would replace the very cell whose tap is being
    // handled. presets() never gives an empty list, so the first call does build.
    if (presets == shownPresets_)
        return;
    shownPresets_ = presets;
    auto* grid = static_cast<QGridLayout*>(presetGrid_->layout());
    kit::clearLayout(grid);
    for (int i = 0; i < presets.size(); ++i) {
        auto* cell = new PresetCell(presets[i], presetGrid_);
        cell->setObjectName(QStringLiteral("fin-preset-%1").arg(presets[i]));
        const qint64 amount = presets[i];
        cell->setOnTap([this, amount] { controller_->choosePreset(amount); });
        // Three to a row: the fifth amount, index 4, goes to row 1, column 1. The equal stretches
        // below keep the columns the same width when the last row is not full.
        grid->addWidget(cell, i / 3, i % 3);
    }
    for (int col = 0; col < 3; ++col)
        grid->setColumnStretch(col, 1);
}

void FinanceCenterScreen::refreshTopUp()
{
    const FinanceCenterController& c = *controller_;
    // Comes before the marking so that the marks go onto the cells of the current amounts.
    rebuildPresets();
    for (auto* cell : presetGrid_->findChildren<PresetCell*>()) {
        // The amount is read back from the object name, "fin-preset-5000" giving 5000, so this
        // prefix and the name set in rebuildPresets() have to change together.
        const qint64 amount = cell->objectName().mid(QStringLiteral("fin-preset-").size()).toLongLong();
        cell->setMarked(c.preset() && *c.preset() == amount);
    }
    amount_->setText(c.amountText());
    if (c.depositEnabled()) {
        limits_->setText(l10n::trf(u"单笔 {a} – {b} 元，按实时汇率折算 USDT",
            {{"a", fen(c.overview()->depositMin())}, {"b", fen(c.overview()->depositMax())}}));
    } else {
        limits_->setText(l10n::tr(u"充值暂未开通"));
    }
    pay_->setEnabled(c.depositEnabled() && !c.paying());
    pay_->setBusy(c.paying());
}

void FinanceCenterScreen::refreshRecords()
{
    const FinanceCenterController& c = *controller_;
    FinSegment* segment = records_->segment();
    // The segment's items are set on each refresh, which also brings them into a new language. The
    // reduced view has a single item at index 0, although the controller's tab is then 1.
    if (c.native()) {
        segment->setItems({l10n::tr(u"消费记录")});
        segment->setIndex(0);
    } else {
        segment->setItems({l10n::tr(u"充值记录"), l10n::tr(u"消费记录"), l10n::tr(u"余额流水")});
        segment->setIndex(c.tab());
    }
    // A true answer ends the refresh here; rows and empty texts are added only when neither
    // loading nor an error takes the list's place.
    if (records_->showState(c.listLoading(), c.listError()))
        return;
    // The reduced view shows purchases whatever the tab says, matching loadList(), which fills
    // only that list in this mode.
    const int tab = c.native() ? int(FinanceCenterController::consumes) : c.tab();
    if (tab == FinanceCenterController::deposits) {
        if (c.depositList().isEmpty()) {
            records_->showEmpty(l10n::tr(u"暂无充值记录"));
            return;
        }
        const std::optional<DepositOrder> next = c.continuable();
        // Read once so that the rows are judged by the same second. The test in the loop repeats
        // that of continuable(), and the two have to stay alike for notes and button to agree.
        const qint64 now = Clock::msSinceEpoch() / 1000;
        for (const DepositOrder& d : c.depositList()) {
            std::optional<QString> note;
            if (d.status() == 0 && d.payment_url() && d.expire_at() > now)
                note = l10n::tr(u"点按继续支付");
            records_->addRow(new FinRow(l10n::trf(u"充值 ¥{v}", {{"v", fen(d.amount())}}),
                fmtTime(d.created_at()) + QStringLiteral(" · ") + d.usdt_amount().value_or(QStringLiteral("—"))
                    + QStringLiteral(" USDT"),
                depositLabel(d.status()), depositColour(d.status()), note));
        }
        // `next` decides only whether the button appears; continuePaying() picks the order again
        // at the tap. The button is disabled during a payment or an open dialog, and the next
        // changed() draws it anew.
        if (next) {
            auto* button = new TextButton(l10n::tr(u"继续支付待支付订单"));
            button->setObjectName(QStringLiteral("fin-continue"));
            button->setIcon(AppIcon::openInNew);
            button->setAction(
                [this] { async::fireAndForget(controller_->continuePaying(), QStringLiteral("[Finance]")); });
            button->setEnabled(!c.paying() && !c.dialogOpen());
            auto* row = new QWidget;
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 8, 0, 0);
            h->addStretch(1);
            h->addWidget(button);
            records_->addRow(row);
        }
        return;
    }
    if (tab == FinanceCenterController::consumes) {
        if (c.consumeList().isEmpty()) {
            records_->showEmpty(l10n::tr(u"暂无消费记录"));
            return;
        }
        for (const ConsumeRecord& r : c.consumeList()) {
            std::optional<QString> note;
            // Zero would only add an empty "¥0" note, and a capped value is no real amount, so
            // both go without one. 500 gives "¥5".
            if (r.balance_amount() >= 1 && !finance::isCappedAmount(r.balance_amount()))
                note = l10n::trf(u"余额抵扣 ¥{v}", {{"v", fen(r.balance_amount())}});
            // Paid 1000 and 500 from the balance make 1500, shown as "-¥15". When the sum is none,
            // the row shows "—" in the muted colour instead of a wrong figure.
            const std::optional<qint64> total = finance::orderTotal(r.paidAmount(), r.balance_amount());
            records_->addRow(new FinRow(r.planName() + QStringLiteral(" · ") + r.period(),
                fmtTime(r.created_at()) + QStringLiteral(" · ") + r.type(), finance::spendingText(total),
                total ? Theme::text : Theme::muted, note));
        }
        return;
    }
    if (c.ledgerList().isEmpty()) {
        records_->showEmpty(l10n::tr(u"暂无余额流水"));
        return;
    }
    for (const LedgerRecord& r : c.ledgerList()) {
        QString title = r.label();
        // Entries of both accounts share this list, so those of the commission account are marked
        // in the title.
        if (r.account() == u"commission")
            title += l10n::tr(u"（佣金）");
        QString subtitle = fmtTime(r.created_at());
        if (r.remark())
            subtitle += QStringLiteral(" · ") + *r.remark();
        // Sign and colour come from the same value: -150 is "-1.50" in the error colour, 150 is
        // "+1.50" in the success colour, 0 is a muted "0".
        const qint64 a = r.amount();
        const QString trailing = signedFen(a);
        const QColor colour = a < 0 ? Theme::error : (a == 0 ? Theme::muted : Theme::success);
        records_->addRow(new FinRow(title, subtitle, trailing, colour));
    }
}

// Called by the controller through setDepositDialog(). The dialog gets its own copy of the API.
// Nothing of the screen is used after the wait, so the coroutine can finish even when the screen
// is gone. A dialog closed without a result counts as not credited.
QCoro::Task<bool> FinanceCenterScreen::showDeposit(DepositOrder order)
{
    OverlayHost* host = OverlayHost::of(this);
    auto* dialog = new DepositDialog(std::move(order), controller_->api());
    dialog->setObjectName(QStringLiteral("deposit-dialog"));
    const std::optional<bool> credited = co_await host->open<bool>(dialog, DialogFrame::options(false));
    co_return credited.value_or(false);
}

void FinanceCenterScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        scaffold_->setTitle(l10n::tr(u"财务中心"));
        // Sets the fixed texts again; the refresh() after it rewrites those built from data, such
        // as limits, segment names and record rows. The title is set separately because the
        // scaffold got it in its constructor.
        for (const std::function<void()>& apply : retexts_)
            apply();
        refresh();
    }
    QWidget::changeEvent(event);
}

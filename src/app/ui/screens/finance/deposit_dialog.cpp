/*
 * Builds the payment dialog's widgets and keeps them in step with a DepositController, which holds
 * the order, the polling and the countdown. The constructor lays out the rows once, the changing
 * values still empty; refresh() fills them from the controller, first directly and later on each
 * changed() signal. The credited() signal closes the dialog with true, while the pay-later action
 * stops the timers and closes it with false. openPage() is run after the first show and from the
 * primary button, and offers the link itself when the launcher did not open it.
 */
#include "ui/screens/finance/deposit_dialog.h"

#include "core/async.h"
#include "core/formatters.h"
#include "core/money_input.h"
#include "l10n/tr.h"
#include "platform/url_launcher.h"
#include "ui/kit/accessible_text.h"
#include "ui/kit/flush_layout.h"
#include "ui/kit/labels.h"
#include "ui/screens/finance/deposit_controller.h"
#include "ui/support/link_opening.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/ledger/fin_toast.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/text_button.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

// The controller is a child of the dialog and lives as long as it does. All labels and buttons
// must exist before the closing refresh(), which writes to them without a null check.
DepositDialog::DepositDialog(
    DepositOrder order, FinanceApi api, std::chrono::milliseconds pollInterval, QWidget* parent)
    : DialogFrame(l10n::tr(u"USDT 充值"), parent)
    , controller_(new DepositController(
          UrlLauncher::instance(), std::move(order), std::move(api), pollInterval, std::chrono::seconds(1), this))
{
    // Room for the three actions side by side in English too.
    setMaxWidth(480);
    setTitleIcon(AppIcon::currencyExchange);
    auto* content = new QWidget;
    auto* column = kit::flushColumn(content, 0);
    rows_ = new QWidget(content);
    // addRow() finds this grid through rows_->layout(), so it has to be installed on rows_ before
    // the first row is added.
    auto* grid = new QGridLayout(rows_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    grid->setColumnMinimumWidth(0, 72);
    grid->setColumnStretch(1, 1);
    column->addWidget(rows_);

    amount_ = value();
    addRow(l10n::tr(u"充值金额"), amount_);
    usdt_ = value(true);
    addRow(l10n::tr(u"应付数量"), usdt_);
    addRow(l10n::tr(u"网络"), kit::textLabel(QStringLiteral("TRON (TRC20)"), 13, Theme::text));
    address_ = value(false, true);
    address_->setWordWrap(true);
    // The address is read at the moment of the click, so one that came with a later answer is the
    // one copied; an absent or empty address copies nothing.
    copy_ = new IconButton(AppIcon::contentCopy, l10n::tr(u"复制地址"), [this] {
        const std::optional<QString> a = controller_->order().receive_address();
        if (a && !a->isEmpty())
            finance::copyText(this, *a, l10n::tr(u"已复制收款地址"));
    });
    copy_->setObjectName(QStringLiteral("deposit-copy"));
    copy_->setIconSize(18);
    copy_->setColour(Theme::gold);
    addRow(l10n::tr(u"收款地址"), address_, copy_);
    tradeNo_ = value(false, true);
    addRow(l10n::tr(u"订单号"), tradeNo_);

    column->addSpacing(8);
    status_ = kit::textLabel(QString(), 12, Theme::muted);
    status_->setWordWrap(true);
    status_->setObjectName(QStringLiteral("deposit-status"));
    column->addWidget(status_);
    column->addSpacing(4);
    QLabel* exact = kit::textLabel(l10n::tr(u"请务必转账页面显示的精确数量，否则无法自动到账。"), 11, Theme::muted);
    exact->setWordWrap(true);
    column->addWidget(exact);
    setContent(content);

    auto* later = addTextAction(l10n::tr(u"稍后支付"), ActionKind::text, [this] {
        controller_->stop();
        close(false);
    });
    later->setColour(Theme::muted);
    later->setObjectName(QStringLiteral("deposit-later"));
    addAction(l10n::tr(u"我已支付"), ActionKind::text, [this] {
        async::fireAndForget(controller_->check(), QStringLiteral("[Deposit]"));
    })->setObjectName(QStringLiteral("deposit-paid"));
    open_ = addAction(l10n::tr(u"打开支付页"), ActionKind::primary,
        [this] { async::fireAndForget(openPage(), QStringLiteral("[Deposit]")); });
    open_->setObjectName(QStringLiteral("deposit-open"));

    connect(controller_, &DepositController::changed, this, &DepositDialog::refresh);
    connect(controller_, &DepositController::credited, this, [this] { close(true); });
    refresh();
}

// The child controller is deleted only by the base class destructors that run after this body; its
// timers are ended before that, however the dialog came to its end.
DepositDialog::~DepositDialog()
{
    controller_->stop();
}

QLabel* DepositDialog::value(bool strong, bool mono)
{
    QLabel* l = kit::textLabel(
        QString(), strong ? 17 : 13, strong ? Theme::lightGold : Theme::text, strong ? QFont::Bold : QFont::Normal);
    if (mono)
        l->setFont(AppFonts::monoFont(12));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QLabel* DepositDialog::addRow(const QString& label, QWidget* value, QWidget* trailing)
{
    auto* grid = static_cast<QGridLayout*>(rows_->layout());
    // rowCount() serves as the next free row. An empty QGridLayout already counts one row, so the
    // first entry lands in row 1, the second in row 2, and row 0 stays empty.
    const int row = grid->rowCount();
    QLabel* name = kit::textLabel(label, 13, Theme::muted);
    name->setMinimumWidth(72);
    grid->addWidget(name, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    if (trailing) {
        auto* box = new QWidget;
        auto* h = kit::flushRow(box, 4);
        h->addWidget(value, 1);
        h->addWidget(trailing, 0, Qt::AlignVCenter);
        grid->addWidget(box, row, 1);
    } else {
        grid->addWidget(value, row, 1);
    }
    return name;
}

QString DepositDialog::statusText() const
{
    return status_->text();
}

void DepositDialog::refresh()
{
    const DepositOrder& o = controller_->order();
    amount_->setText(QStringLiteral("¥") + fen(o.amount()));
    usdt_->setText(o.usdt_amount().value_or(QStringLiteral("—")) + QStringLiteral(" USDT"));
    const QString address = o.receive_address().value_or(QString());
    address_->setText(address.isEmpty() ? QStringLiteral("—") : address);
    tradeNo_->setText(o.trade_no());
    const bool expired = controller_->expired();
    copy_->setVisible(!address.isEmpty() && !expired);
    open_->setVisible(!expired);
    if (expired) {
        const QString text = l10n::tr(u"订单已过期，如已转账请联系客服并提供交易哈希");
        // Compared before setText(): the first refresh after the end still finds another text and
        // announces the new one, later refreshes find the same text and stay silent.
        const bool fresh = status_->text() != text;
        status_->setText(text);
        AppTheme::setTextColour(status_, Theme::error);
        // The countdown is not read out every second; its end is.
        if (fresh)
            kit::announce(status_);
    } else {
        status_->setText(
            l10n::trf(u"剩余 {t} · 正在等待到账…", {{"t", finance::countdownText(controller_->secondsLeft())}}));
        AppTheme::setTextColour(status_, Theme::muted);
    }
}

QCoro::Task<> DepositDialog::openPage()
{
    // The dialog may be deleted while the launcher is awaited, so self is tested before
    // controller_ is touched. A page that opened needs nothing more, and an expired order must not
    // be offered for payment again.
    const QPointer<DepositDialog> self(this);
    const bool opened = co_await controller_->openPage();
    if (!self || opened || controller_->expired())
        co_return;
    // The system has no program for the page (or refused it): the address is there to copy.
    if (const std::optional<QString> url = controller_->order().payment_url(); url && finance::isWebAddress(*url))
        ui::offerUnopenedLink(this, url->trimmed());
}

void DepositDialog::showEvent(QShowEvent* event)
{
    DialogFrame::showEvent(event);
    // A dialog hidden and shown again gets another show event; the flag keeps the page from
    // opening a second time. The timer below has the dialog as its context, so it does not fire
    // once the dialog is gone.
    if (opened_)
        return;
    opened_ = true;
    // After the first frame, so the dialog is on screen before the browser comes up.
    QTimer::singleShot(0, this, [this] { async::fireAndForget(openPage(), QStringLiteral("[Deposit]")); });
}

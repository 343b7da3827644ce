/*
 * Shows the page that confirms a paid order and plays its entrance once. The constructor builds
 * the widget tree, sets the plan name, traffic and trade number for good, and leaves the
 * translated texts to retranslate(), which runs again on showing and on a language change. A
 * single-shot timer starts one linear animation from 0 to 1; the check disc and the body below it
 * each take their own part of that value through interval(), so both follow one clock.
 */
#include "ui/screens/plans/order_success_screen.h"

#include "core/formatters.h"
#include "l10n/app_localizations.h"
#include "l10n/billing_period.h"
#include "l10n/tr.h"
#include "ui/kit/card_paint.h"
#include "ui/kit/flush_layout.h"
#include "ui/kit/labels.h"
#include "ui/kit/navigator.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/glow_button.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace std::chrono_literals;

namespace {

// The disc grows over 0.0 to 0.6 of this, the first 720 ms, and the body fades in over 0.4 to 1.0,
// from 480 ms on, so the two overlap for 240 ms.
constexpr int entranceMs = 1200;

// Maps the part of t between from and to onto 0 to 1, holds it at the ends outside that part, then
// bends it by the curve. With 0.4 to 1.0 and OutCubic, t = 0.7 gives 0.5 and then 1 - 0.5³ =
// 0.875. The bounds must differ, as their distance is the divisor; an elastic curve may return
// more than 1.
qreal interval(qreal t, qreal from, qreal to, QEasingCurve::Type curve)
{
    return QEasingCurve(curve).valueForProgress(qBound(0.0, (t - from) / (to - from), 1.0));
}

// A value on one line, cut with an ellipsis at the end, never wrapped. It can be selected, and a
// copy of a cut value gives the whole of it (a trade number to quote to support).
class ElidedValue final : public QLabel {
public:
    using QLabel::QLabel;
    // Text goes in here and not through setText(): the label's own text is only the cut form,
    // rewritten from full_ on each resize. Cutting from full_ also gives a widened label its
    // dropped characters back.
    void setFull(const QString& text)
    {
        full_ = text;
        setAccessibleDescription(text);
        elide();
    }
    QString full() const { return full_; }
    void setCopyable(bool copyable)
    {
        setTextInteractionFlags(
            copyable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard : Qt::NoTextInteraction);
        setFocusPolicy(copyable ? Qt::ClickFocus : Qt::NoFocus);
        if (copyable)
            setCursor(Qt::IBeamCursor);
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QLabel::resizeEvent(e);
        elide();
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // A selection in a cut value could only yield visible characters and the ellipsis, so the
        // whole value is copied instead. When nothing is cut or selected, QLabel handles the key.
        if (e->matches(QKeySequence::Copy) && text() != full_ && hasSelectedText()) {
            QGuiApplication::clipboard()->setText(full_);
            e->accept();
            return;
        }
        QLabel::keyPressEvent(e);
    }
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        if (textInteractionFlags() == Qt::NoTextInteraction) {
            QLabel::contextMenuEvent(e);
            return;
        }
        QMenu menu(this);
        const QString selected = selectedText();
        // Only in an uncut label does a partial selection count. With A1B2C3 shown whole and B2
        // selected, B2 is copied; with A1B… shown, or nothing selected, A1B2C3 is.
        menu.addAction(l10n::tr(u"复制"), this, [this, selected] {
            QGuiApplication::clipboard()->setText(selected.isEmpty() || text() != full_ ? full_ : selected);
        });
        menu.exec(e->globalPos());
    }

private:
    void elide() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, qMax(0, width()))); }
    QString full_;
};

// The check mark in a black disc with a light-gold ring and glow, scaled by the entrance.
class CheckDisc final : public QWidget {
public:
    // Takes a function rather than a number: each paint asks for the scale of that moment, so the
    // owner only has to call update() while the animation runs.
    explicit CheckDisc(std::function<qreal()> scale)
        : scale_(std::move(scale))
    {
        setFixedSize(140, 140);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = scale_();
        if (s <= 0)
            return;
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(s, s);
        const qreal r = 44;
        // Five faint circles with radii 64, 60, 56, 52 and 48 lie over each other, so their
        // opacity adds up towards the ring and the glow thins outwards. The black disc is drawn
        // after them and covers the middle.
        for (int i = 5; i >= 1; --i) {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::withOpacity(Theme::lightGold, 0.06));
            p.drawEllipse(QPointF(), r + 4 * i, r + 4 * i);
        }
        p.setBrush(Qt::black);
        p.setPen(QPen(Theme::lightGold, 3));
        p.drawEllipse(QPointF(), r, r);
        AppIcons::paint(p, QRectF(-28, -28, 56, 56), AppIcon::check, Theme::lightGold);
    }

private:
    std::function<qreal()> scale_;
};

// The period on a gold chip with round ends.
class PeriodChip final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // The chip is filled before QLabel draws its text on top, and this painter is ended first
    // because a widget can have only one active painter at a time.
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.fillPath(path, Theme::gold);
        p.end();
        QLabel::paintEvent(event);
    }
};

// The dark card behind the order's details.
class DetailCard final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        kit::paintCard(p, rect(), 20, Theme::surface, Theme::withOpacity(Theme::gold, 0.3));
    }
};

// Builds one row of the card and hands its two labels back through the references: the caption
// stays empty until retranslate(), the value until setFull().
QWidget* infoRow(QLabel*& caption, ElidedValue*& value, AppIcon icon, const QString& key)
{
    auto* row = new QWidget;
    auto* h = kit::flushRow(row, 12);
    auto* disc = new QLabel;
    disc->setFixedSize(32, 32);
    disc->setAlignment(Qt::AlignCenter);
    disc->setPixmap(AppIcons::pixmap(icon, 18, Theme::gold, 2.0));
    disc->setAutoFillBackground(false);
    h->addWidget(disc);
    caption = kit::textLabel(QString(), 14, Theme::muted);
    h->addWidget(caption);
    value = new ElidedValue;
    value->setObjectName(key);
    value->setTextFormat(Qt::PlainText);
    value->setFont(AppFonts::monoFont(14));
    QPalette pal = value->palette();
    pal.setColor(QPalette::WindowText, Theme::text);
    value->setPalette(pal);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // With the hint ignored, the width comes from the row and not from the text. Cutting the text
    // changes the hint, so a layout that heeded it would let the cut decide the width.
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(value, 1);
    return row;
}

} // namespace

OrderSuccessScreen::OrderSuccessScreen(Plan plan, QString period, QString tradeNo, QWidget* parent)
    : QWidget(parent)
    , plan_(std::move(plan))
    , period_(std::move(period))
    , tradeNo_(std::move(tradeNo))
    , delay_(new QTimer(this))
    , controller_(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("order-success"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    controller_->setStartValue(0.0);
    controller_->setEndValue(1.0);
    controller_->setDuration(entranceMs);

    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(24, 40, 24, 40);
    v->setSpacing(0);
    v->addStretch();
    disc_ = new CheckDisc([this] { return interval(entrance(), 0.0, 0.6, QEasingCurve::OutElastic); });
    v->addWidget(disc_, 0, Qt::AlignHCenter);
    v->addSpacing(24);

    body_ = new QWidget;
    body_->setMaximumWidth(480);
    // As wide as the page allows up to that, so a long trade number has its room.
    body_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* bv = kit::flushColumn(body_, 0);
    title_ = kit::textLabel(QString(), 26, Theme::text, QFont::Bold);
    title_->setAlignment(Qt::AlignCenter);
    subtitle_ = kit::textLabel(QString(), 15, Theme::muted);
    subtitle_->setAlignment(Qt::AlignCenter);
    bv->addWidget(title_);
    bv->addSpacing(8);
    bv->addWidget(subtitle_);
    bv->addSpacing(28);

    auto* card = new DetailCard;
    auto* cv = new QVBoxLayout(card);
    cv->setContentsMargins(20, 18, 20, 18);
    cv->setSpacing(12);
    auto* planRow = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    caption_ = kit::textLabel(QString(), 12, Theme::muted);
    auto* name = kit::textLabel(QString(), 18, Theme::text, QFont::Bold);
    name->setObjectName(QStringLiteral("success-plan"));
    name->setText(plan_.name());
    names->addWidget(caption_);
    names->addWidget(name);
    planRow->addLayout(names, 1);
    chip_ = new PeriodChip;
    chip_->setTextFormat(Qt::PlainText);
    chip_->setFont(AppFonts::font(AppFonts::body, 12, QFont::DemiBold));
    QPalette chipPal = chip_->palette();
    chipPal.setColor(QPalette::WindowText, Theme::page);
    chip_->setPalette(chipPal);
    chip_->setObjectName(QStringLiteral("success-period"));
    chip_->setAlignment(Qt::AlignCenter);
    chip_->setContentsMargins(12, 4, 12, 4);
    planRow->addWidget(chip_, 0, Qt::AlignVCenter);
    cv->addLayout(planRow);
    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette divPal = divider->palette();
    divPal.setColor(QPalette::Window, Theme::outline);
    divider->setPalette(divPal);
    cv->addWidget(divider);
    ElidedValue* traffic = nullptr;
    ElidedValue* order = nullptr;
    cv->addWidget(infoRow(trafficLabel_, traffic, AppIcon::bolt, QStringLiteral("success-traffic")));
    cv->addWidget(infoRow(orderLabel_, order, AppIcon::receiptLong, QStringLiteral("success-trade-no")));
    traffic->setFull(Formatters::formatBytes(plan_.transferEnableBytes()));
    order->setFull(tradeNo_);
    order->setCopyable(true);
    bv->addWidget(card);
    bv->addSpacing(28);

    // The navigator is looked up at the press, as the page is built before it is pushed onto one.
    // Without one, the press does nothing.
    start_ = new GlowButton(QString(), [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->popPage(this, true);
    });
    start_->setObjectName(QStringLiteral("success-start"));
    bv->addWidget(start_);
    // Centred by equal stretches: an alignment would hold the body at its natural width.
    auto* centred = new QHBoxLayout;
    // The body's share is 100 against 1 on each side, so it takes nearly all the width up to its
    // 480 px limit. In 1000 px the body has 480 and each side 260.
    centred->addStretch(1);
    centred->addWidget(body_, 100);
    centred->addStretch(1);
    v->addLayout(centred);
    body_->setMinimumWidth(320);
    v->addStretch();

    auto* fade = new QGraphicsOpacityEffect(body_);
    fade->setOpacity(0.0);
    body_->setGraphicsEffect(fade);
    // One tick serves both parts: at 840 ms entrance() is 0.7, which gives the body an opacity of
    // 0.875, while the disc, past its 0.6, is repainted at full size.
    connect(controller_, &QVariantAnimation::valueChanged, this, [this, fade] {
        fade->setOpacity(interval(entrance(), 0.4, 1.0, QEasingCurve::OutCubic));
        disc_->update();
    });

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(column);
    scroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget(), which switches background filling on for the widget it is
    // given.
    column->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // The entrance starts 300 ms after the page is made, only if it is still shown then.
    delay_->setSingleShot(true);
    delay_->setInterval(300ms);
    connect(delay_, &QTimer::timeout, this, [this] {
        if (isVisible())
            controller_->start();
    });
    delay_->start();
    retranslate();
}

// Before the start the animation is stopped at time 0, and the answer is 0 without asking it for a
// value. After the end it is stopped too, but its time stays at 1200 and its value at 1; at 600 ms
// the answer is 0.5.
qreal OrderSuccessScreen::entrance() const
{
    return controller_->state() == QAbstractAnimation::Stopped && controller_->currentTime() == 0
        ? 0.0
        : controller_->currentValue().toReal();
}

bool OrderSuccessScreen::entranceStarted() const
{
    return controller_->state() != QAbstractAnimation::Stopped || controller_->currentTime() > 0;
}

// The eight texts stand in the same order as in OrdersScreen::periodLabel(), from monthly to data
// reset. The last text is for a key outside the eight.
QString OrderSuccessScreen::periodLabel(const AppLocalizations* loc, const QString& key)
{
    return billing::periodText(loc, key,
        {u"Monthly", u"Quarterly", u"Half Yearly", u"Yearly", u"2 Years", u"3 Years", u"One-time", u"Reset Data"},
        msg(loc, &AppLocalizations::periodSubscription, QStringLiteral("Subscription")));
}

void OrderSuccessScreen::showEvent(QShowEvent* event)
{
    // The message set is known once the page sits in the window.
    retranslate();
    QWidget::showEvent(event);
}

void OrderSuccessScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

// Sets only texts that depend on the language, each with an English text beside its key. Running
// it again just overwrites the labels, so repeated calls are harmless.
void OrderSuccessScreen::retranslate()
{
    const AppLocalizations* loc = AppLocalizations::of(this);
    title_->setText(msg(loc, &AppLocalizations::orderSuccessTitle, QStringLiteral("Payment Successful")));
    subtitle_->setText(
        msg(loc, &AppLocalizations::orderSuccessSubtitle, QStringLiteral("Your subscription is now active")));
    caption_->setText(msg(loc, &AppLocalizations::orderSuccessPurchasedPlan, QStringLiteral("Purchased Plan")));
    chip_->setText(periodLabel(loc, period_));
    trafficLabel_->setText(msg(loc, &AppLocalizations::orderSuccessTraffic, QStringLiteral("Traffic")));
    orderLabel_->setText(msg(loc, &AppLocalizations::orderSuccessOrder, QStringLiteral("Order ID")));
    start_->setLabel(msg(loc, &AppLocalizations::orderSuccessStart, QStringLiteral("Start Using")));
}

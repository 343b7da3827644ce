/*
 * Lays out a page's bar by hand: resizeEvent() is the one place that positions the back button,
 * the title and the action strip, and setters that affect the layout call it with a null event.
 * fullTitle_ holds the real title, while the label holds only what fits. Whether back shows
 * depends on the setters and on where the bar sits under a Navigator, so it is worked out again on
 * every show. A press goes to goBack(), which prefers the page's own callback to popping.
 */
#include "ui/widgets/top_bar.h"

#include "l10n/tr.h"
#include "ui/kit/accessible_name.h"
#include "ui/kit/navigator.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/icon_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

namespace {
constexpr int sidePadding = 4;
constexpr int titleGap = 4;
} // namespace

TopBar::TopBar(QString title, QWidget* parent)
    : QWidget(parent)
    , back_(new IconButton(AppIcon::arrowBack, {}, {}, this))
    , title_(new QLabel(this))
    , actions_(new QWidget(this))
    , actionRow_(new QHBoxLayout(actions_))
    , background_(Theme::surface)
    , iconColour_(Theme::text)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    retranslate();
    back_->setAction([this] { goBack(); });
    title_->setTextFormat(Qt::PlainText);
    AppTheme::applyTextStyle(title_, AppTheme::TextStyle::appBarTitle);
    setTitle(title);
    actionRow_->setContentsMargins(0, 0, 0, 0);
    actionRow_->setSpacing(0);
    setFixedHeight(barHeight);
}

// Runs for a new label and for a language change alike, so a label set by the page survives a
// switch of language.
void TopBar::retranslate()
{
    back_->setToolTipText(backLabel_.isEmpty() ? l10n::tr(u"后退") : backLabel_);
}

void TopBar::setBackLabel(const QString& label)
{
    backLabel_ = label;
    retranslate();
}

void TopBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void TopBar::setTitle(const QString& title)
{
    fullTitle_ = title;
    // The accessible name takes the full title, since the label's text may be cut short.
    kit::setAccessibleName(title_, title);
    resizeEvent(nullptr);
}

QString TopBar::title() const
{
    return fullTitle_;
}

void TopBar::setTitleColour(const QColor& colour)
{
    AppTheme::setTextColour(title_, colour);
}

void TopBar::setIconColour(const QColor& colour)
{
    iconColour_ = colour;
    back_->setColour(colour);
    // Reaches the buttons already there; addAction() gives later ones the stored colour.
    for (IconButton* b : actions_->findChildren<IconButton*>(QString(), Qt::FindDirectChildrenOnly))
        b->setColour(colour);
}

void TopBar::setBackground(const QColor& colour)
{
    background_ = colour;
    update();
}

void TopBar::setCentredTitle(bool centred)
{
    centred_ = centred;
    title_->setAlignment(centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    resizeEvent(nullptr);
}

void TopBar::setOnBack(Callback onBack)
{
    onBack_ = std::move(onBack);
    updateBack();
}

void TopBar::setBackHidden(bool hidden)
{
    backHidden_ = hidden;
    updateBack();
}

IconButton* TopBar::addAction(AppIcon icon, const QString& toolTip, Callback action)
{
    // Being a direct child of actions_ is what lets setIconColour() and resizeEvent() find the
    // button.
    auto* b = new IconButton(icon, toolTip, std::move(action), actions_);
    b->setColour(iconColour_);
    actionRow_->addWidget(b);
    resizeEvent(nullptr);
    return b;
}

// Climbs from the bar to the ancestor whose direct parent is the navigator: for bar, column, page,
// navigator it returns the page. Null when there is no navigator above or the climb never meets
// it.
QWidget* TopBar::page() const
{
    Navigator* nav = Navigator::of(this);
    if (!nav)
        return nullptr;
    for (QWidget* w = const_cast<TopBar*>(this); w; w = w->parentWidget())
        if (w->parentWidget() == nav)
            return w;
    return nullptr;
}

bool TopBar::backShown() const
{
    // The order matters: hiding beats a callback, and a callback shows the control even on the
    // root page.
    if (backHidden_)
        return false;
    if (onBack_)
        return true;
    Navigator* nav = Navigator::of(this);
    QWidget* mine = page();
    return nav && mine && mine != nav->rootPage();
}

void TopBar::goBack()
{
    if (onBack_) {
        // A copy, because the callback may call setOnBack() or destroy the bar, and a
        // std::function must not be replaced or destroyed while it runs. No member is touched
        // after the call.
        const Callback back = onBack_;
        back();
        return;
    }
    // The user's back: the page may refuse it (a browser goes back in its history instead).
    if (Navigator* nav = Navigator::of(this))
        if (QWidget* mine = page(); mine && mine != nav->rootPage() && mine == nav->currentPage())
            nav->maybePop();
}

void TopBar::updateBack()
{
    back_->setVisible(backShown());
    resizeEvent(nullptr);
}

QSize TopBar::sizeHint() const
{
    // Measured from the full title, not the elided text, so a bar that was once narrow still asks
    // for its whole width.
    const int backW = back_->sizeHint().width();
    return {backW + title_->fontMetrics().horizontalAdvance(fullTitle_) + actions_->sizeHint().width() + 4 * sidePadding
            + titleGap,
        barHeight};
}

void TopBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The bar may have been built before it was placed in a page, so the answer from an earlier
    // setter can be out of date.
    updateBack();
}

void TopBar::resizeEvent(QResizeEvent* event)
{
    // A null event means "lay out again at the same size" and must not reach the base class.
    if (event)
        QWidget::resizeEvent(event);
    const int h = height();
    const QSize b = back_->sizeHint();
    const int backRoom = b.width() + sidePadding + titleGap;
    back_->setGeometry(sidePadding, (h - b.height()) / 2, b.width(), b.height());
    const QSize a = actions_->sizeHint();
    // With no buttons the strip gets no width, and the title's end margin becomes 16 below.
    const int actionsW = actions_->findChildren<IconButton*>().isEmpty() ? 0 : a.width();
    actions_->setGeometry(width() - sidePadding - actionsW, (h - a.height()) / 2, actionsW, a.height());
    // isVisibleTo() ignores whether the bar itself is on screen, so the layout is right before the
    // first show.
    int left = back_->isVisibleTo(this) ? backRoom : 16;
    int right = width() - (actionsW ? actionsW + sidePadding + titleGap : 16);
    // In a 400 px bar with left 48 and right 312, the larger side is 88, so the title runs from 88
    // to 312, centred at 200.
    if (centred_) {
        // Equal room on both sides keeps the title on the bar's centre line.
        const int side = qMax(left, width() - right);
        left = side;
        right = width() - side;
    }
    // In a very narrow bar right can fall below left; the width then stops at zero.
    title_->setGeometry(left, 0, qMax(0, right - left), h);
    // A title too long for the bar ends in an ellipsis; the whole of it is the tool tip.
    const QString shown = title_->fontMetrics().elidedText(fullTitle_, Qt::ElideRight, title_->width());
    title_->setText(shown);
    title_->setToolTip(shown == fullTitle_ ? QString() : fullTitle_);
}

void TopBar::paintEvent(QPaintEvent*)
{
    // A fully transparent background paints nothing, so what lies behind the bar shows through.
    if (background_.alpha() == 0)
        return;
    QPainter p(this);
    p.fillRect(rect(), background_);
}

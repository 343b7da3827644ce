/*
 * Builds a dialog as one column and paints the card behind it. Each action is a record in a list,
 * and its position there is its identity: the button's closure calls trigger() with that index,
 * which checks the busy state and runs the stored callback. setBusy() walks the same list to block
 * or free the buttons. Setters that can change the size end in updateGeometry(), so the layout
 * around the frame asks sizeHint() again.
 */
#include "ui/widgets/dialog_frame.h"

#include "l10n/tr.h"
#include "ui/kit/accessible_name.h"
#include "ui/kit/accessible_text.h"
#include "ui/kit/soft_shadow.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/theme_spacing.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/text_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr qreal cornerRadius = 20;
constexpr int minWidth = 280;
constexpr int titleIconSize = 22;

// The card's plain middle, as an opaque widget at the back of the dialog: Qt leaves out of a
// repaint what an opaque widget covers, so a page animating beneath the dialog (the home page's
// ring) repaints only where it shows. It paints what the card paints there.
class SolidMiddle final : public QWidget {
public:
    // `place` is called before this constructor returns, so whatever it reads from the frame must
    // be usable by then.
    SolidMiddle(QWidget* frame, std::function<QRect()> place)
        : QWidget(frame)
        , place_(std::move(place))
    {
        // Promises Qt that paintEvent() fills every pixel asked for; a gap would show stale
        // content.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        kit::setAccessibleName(this, QString());
        frame->installEventFilter(this);
        // The title row, message and action row exist already, so without this the band would
        // cover them.
        lower();
        follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The frame has its new size by the time this event arrives, so place_() reads current
        // values. The event is passed on, not consumed.
        if (watched == parent() && event->type() == QEvent::Resize)
            follow();
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        for (const QRect& r : event->region())
            p.fillRect(r, Theme::surface);
    }

private:
    void follow()
    {
        // A card too small for its insets gives an inverted rectangle: at 30 px high, insets of 21
        // put the top at 21 and the bottom at 8. The band is then empty.
        const QRect box = place_();
        setGeometry(box.isValid() ? box : QRect());
    }

    std::function<QRect()> place_;
};
} // namespace

DialogFrame::DialogFrame(QString title, QWidget* parent)
    : QWidget(parent)
    , column_(new QVBoxLayout(this))
    , titleRow_(new QWidget(this))
    , titleLayout_(new QHBoxLayout(titleRow_))
    , titleIcon_(new QLabel(titleRow_))
    , title_(new StyledLabel(AppTheme::TextStyle::titleMedium, title, titleRow_))
    , message_(new StyledLabel(AppTheme::TextStyle::bodyMedium, {}, Theme::error, this))
    , actionRow_(new QWidget(this))
    , actionLayout_(new QHBoxLayout(actionRow_))
{
    // The area outside the rounded corners is left unfilled, so what lies beneath the dialog shows
    // there.
    setAttribute(Qt::WA_NoSystemBackground);
    // Two opaque bands: the card less its rounded corners and its border.
    const int r = int(std::ceil(cornerRadius));
    // On a card of 400 x 300 this band is 398 x 258 and the next one 358 x 298. Together they form
    // a cross that leaves out a square of 21 px at each corner. paintEvent() builds the same two
    // rectangles, so the three places must change together.
    new SolidMiddle(this, [this, r] { return cardRect().toRect().adjusted(1, r + 1, -1, -(r + 1)); });
    new SolidMiddle(this, [this, r] { return cardRect().toRect().adjusted(r + 1, 1, -(r + 1), -1); });
    column_->setContentsMargins(Spacing::xxl, Spacing::xl, Spacing::xxl, Spacing::lg);
    column_->setSpacing(Spacing::lg);

    QFont titleFont = AppTheme::dark().font(AppTheme::TextStyle::titleMedium);
    titleFont.setPixelSize(18);
    title_->setFont(titleFont);
    title_->setWordWrap(true);
    titleLayout_->setContentsMargins(0, 0, 0, 0);
    titleLayout_->setSpacing(Spacing::sm + 2);
    titleIcon_->setFixedSize(titleIconSize, titleIconSize);
    titleIcon_->hide();
    titleLayout_->addWidget(titleIcon_);
    titleLayout_->addWidget(title_, 1);
    column_->addWidget(titleRow_);
    titleRow_->setVisible(!title.isEmpty());

    message_->setWordWrap(true);
    message_->hide();
    column_->addWidget(message_);

    actionLayout_->setContentsMargins(0, 0, 0, 0);
    actionLayout_->setSpacing(Spacing::sm);
    // The stretch comes before every button and takes the spare width, which pushes the actions to
    // the end of the row.
    actionLayout_->addStretch(1);
    column_->addWidget(actionRow_);
    actionRow_->hide();
}

void DialogFrame::setTitle(const QString& title)
{
    title_->setText(title);
    // A trailing control keeps the row visible even without a title.
    titleRow_->setVisible(!title.isEmpty() || titleTrailing_);
    updateGeometry();
}

QString DialogFrame::title() const
{
    return title_->text();
}

void DialogFrame::setTitleIcon(std::optional<AppIcon> icon, const QColor& colour)
{
    if (icon)
        titleIcon_->setPixmap(AppIcons::pixmap(*icon, titleIconSize, colour, devicePixelRatioF()));
    // Without an icon the label is only hidden, and the title moves into its room.
    titleIcon_->setVisible(icon.has_value());
}

void DialogFrame::setTitleTrailing(QWidget* widget)
{
    // Deleted later rather than at once, so a control can be replaced from within its own handler.
    // Passing the same widget again keeps it, and null removes the old one.
    if (titleTrailing_ && titleTrailing_ != widget)
        titleTrailing_->deleteLater();
    titleTrailing_ = widget;
    if (widget)
        titleLayout_->addWidget(widget, 0, Qt::AlignVCenter);
    titleRow_->setVisible(!title_->text().isEmpty() || titleTrailing_);
    updateGeometry();
}

void DialogFrame::setContent(QWidget* content)
{
    // The old content leaves the column right away, since deleteLater() would let it take up room
    // until the event loop runs.
    if (content_ && content_ != content) {
        column_->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = content;
    // Placed by the title row's index, so content set after the message and the actions still
    // lands above them. The stretch of 1 gives it the spare height.
    if (content_)
        column_->insertWidget(column_->indexOf(titleRow_) + 1, content_, 1);
    updateGeometry();
}

void DialogFrame::setMessage(const QString& text, const QColor& colour)
{
    message_->setColour(colour);
    kit::setMessageLine(message_, text);
    updateGeometry();
}

QString DialogFrame::message() const
{
    return message_->text();
}

void DialogFrame::reserveMessageLine()
{
    reserveLine(message_);
    updateGeometry();
}

void DialogFrame::reserveLine(QLabel* line)
{
    // Keeping the size while hidden holds the line's place in the layout, and the minimum height
    // makes that place one line tall even without text. The height comes from the font at the time
    // of the call, so set the font first.
    QSizePolicy policy = line->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    line->setSizePolicy(policy);
    line->setMinimumHeight(line->fontMetrics().lineSpacing());
}

TvTap* DialogFrame::addAction(const QString& label, ActionKind kind, Callback onTrigger, bool staysLive)
{
    if (kind == ActionKind::primary)
        return addPrimaryAction(label, std::move(onTrigger), staysLive);
    return addTextAction(label, kind, std::move(onTrigger), staysLive);
}

ActionButton* DialogFrame::addPrimaryAction(const QString& label, Callback onTrigger, bool staysLive)
{
    // The index that placeAction() is about to fill: 0 for the first action, 1 for the second.
    // Nothing may be appended between this line and that call, or the button would run another
    // action.
    const int index = int(actions_.size());
    auto* button = new ActionButton(
        ActionButton::Kind::primary, label, [this, index] { trigger(index); }, actionRow_);
    button->setHeight(40);
    placeAction(button, ActionKind::primary, std::move(onTrigger), staysLive);
    return button;
}

TextButton* DialogFrame::addTextAction(const QString& label, ActionKind kind, Callback onTrigger, bool staysLive)
{
    const int index = int(actions_.size());
    auto* button = new TextButton(label, actionRow_);
    button->setBold(true);
    if (kind == ActionKind::danger)
        button->setColour(Theme::danger);
    button->setAction([this, index] { trigger(index); });
    placeAction(button, kind, std::move(onTrigger), staysLive);
    return button;
}

void DialogFrame::placeAction(TvTap* button, ActionKind kind, Callback onTrigger, bool staysLive)
{
    // The record goes into the list first, because applyBusy() works out the index from its
    // address there. Calling it here makes an action added while busy start out blocked.
    actions_.append({button, std::move(onTrigger), kind, staysLive});
    actionLayout_->addWidget(button);
    actionRow_->show();
    applyBusy(actions_.last());
    updateGeometry();
}

QList<TvTap*> DialogFrame::actions() const
{
    QList<TvTap*> list;
    // Records stay in the list when their button is deleted, so indexes remain valid; such an
    // entry comes back as null.
    for (const Action& a : actions_)
        list << a.button.data();
    return list;
}

void DialogFrame::trigger(int index)
{
    if (index < 0 || index >= actions_.size())
        return;
    const Action& a = actions_.at(index);
    // Holds whatever the button itself lets through while busy.
    if (busy_ && !a.staysLive)
        return;
    // Copied: the action may close and delete the frame.
    const Callback run = a.run;
    // Neither `a` nor a member may be used after this call.
    if (run)
        run();
}

void DialogFrame::applyBusy(const Action& a)
{
    if (!a.button)
        return;
    const bool blocked = busy_ && !a.staysLive;
    if (auto* primary = qobject_cast<ActionButton*>(a.button.data())) {
        primary->setBusy(blocked);
        return;
    }
    if (auto* text = qobject_cast<TextButton*>(a.button.data())) {
        // Needs a reference to the element inside actions_, not to a copy: the third record lies 2
        // past the start and so gives index 2.
        const int index = int(&a - actions_.constData());
        // A text button is blocked by taking its action away; when freed it gets a new closure for
        // the same index.
        if (blocked)
            text->setAction({});
        else
            text->setAction([this, index] { trigger(index); });
    }
}

void DialogFrame::setBusy(bool busy)
{
    // Setting the same state again emits nothing. On a change the signal comes last, when the
    // buttons already match the new state.
    if (busy == busy_)
        return;
    busy_ = busy;
    for (const Action& a : actions_)
        applyBusy(a);
    emit busyChanged(busy_);
}

void DialogFrame::setMaxWidth(int width)
{
    // The floor keeps the bounds in sizeHint() in order: asking for 200 gives 280.
    maxWidth_ = qMax(minWidth, width);
    updateGeometry();
}

bool DialogFrame::close()
{
    return OverlayHost::closeOverlayOf(this);
}

OverlayOptions DialogFrame::options(bool dismissible)
{
    OverlayOptions o;
    o.barrier = QColor(0, 0, 0, 128);
    o.dismissible = dismissible;
    o.barrierLabel = l10n::tr(u"关闭");
    return o;
}

// The widths are the card's; room that a dialog keeps around its card (contents margins, for a
// glow) comes on top.
QSize DialogFrame::sizeHint() const
{
    const QMargins m = contentsMargins();
    const QSize natural = column_->sizeHint();
    // A natural width of 600 is cut to 440 by default, and the height is then asked for at 440,
    // since wrapped text grows taller. With margins of 10 on each side the hint is 460 wide.
    const int w = qBound(minWidth, natural.width(), maxWidth_);
    const int h = column_->hasHeightForWidth() ? column_->heightForWidth(w) : natural.height();
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

QSize DialogFrame::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    return {minWidth + m.left() + m.right(), column_->minimumSize().height() + m.top() + m.bottom()};
}

QRectF DialogFrame::cardRect() const
{
    return QRectF(rect()).marginsRemoved(QMarginsF(contentsMargins()));
}

void DialogFrame::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // Whatever animates beneath the dialog repaints pieces of it, most inside its plain middle.
    const QRect card = cardRect().toRect();
    const int r = int(std::ceil(cornerRadius));
    const QRegion solid = QRegion(card.adjusted(1, r + 1, -1, -(r + 1))) | card.adjusted(r + 1, 1, -(r + 1), -1);
    // Only the lambda draws the outline and the rounded corners; both lie outside `solid`.
    kit::paintWithSolidInside(p, event->region(), solid, Theme::surface, [&] {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::withOpacity(Theme::gold, 0.2), 1));
        p.setBrush(Theme::surface);
        p.drawRoundedRect(cardRect().adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    });
}

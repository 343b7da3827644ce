/*
 * Shows queued messages one at a time as a bar that fades in and out over a window. showMessage()
 * appends to the queue, and showNext() moves its head into current_, places the bar and starts the
 * fade and, unless the message is persistent, the timer. A timeout, a click or a newer message
 * leads to hideCurrent(), which runs the fade backwards; when it ends, the handler set in the
 * constructor clears current_ and calls showNext() again. Between those two points leaving_ is
 * true, which keeps a second click or dismissal from acting on the same bar.
 */
#include "ui/kit/snack_bar_host.h"

#include "ui/kit/accessible_name.h"
#include "ui/kit/accessible_text.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/pause_while_hidden.h"
#include "ui/kit/tv_tap.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/theme_colors.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVariantAnimation>

namespace {
constexpr int maxWidth = 560;
constexpr int margin = 24;
constexpr int padX = 18;
constexpr int padY = 13;

QColor background(SnackBarHost::Kind kind)
{
    switch (kind) {
    case SnackBarHost::Kind::error:
        return Theme::dangerContainer;
    case SnackBarHost::Kind::success:
        return Theme::successContainer;
    case SnackBarHost::Kind::normal:
        break;
    }
    return Theme::neutralContainer;
}
} // namespace

SnackBarHost::SnackBarHost(QWidget* over)
    : QWidget(over)
    , over_(over)
    , fade_(new QVariantAnimation(this))
    , action_(new TvTap(this))
{
    setObjectName(QStringLiteral("snack-bar"));
    kit::exposePaintedText(this, kit::PaintedTextRole::alert);
    // The bar paints the action's label; this control over it is what assistive technology and
    // the keyboard reach.
    action_->setObjectName(QStringLiteral("snack-bar-action"));
    action_->setBorderRadius(12);
    action_->setOnTap([this] { triggerAction(); });
    action_->hide();
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setFont(AppFonts::font(AppFonts::body, 14));
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &SnackBarHost::hideCurrent);
    fade_->setDuration(250);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    connect(fade_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(fade_, &QVariantAnimation::finished, this, [this] {
        // The fade also finishes after fading in, when nothing must be cleared. leaving_ has to be
        // false again before showNext(), or hideCurrent() would ignore the next message's timeout.
        if (!leaving_)
            return;
        leaving_ = false;
        current_.reset();
        hide();
        showNext();
    });
    kit::pauseWhileHidden(this, fade_);
    over->installEventFilter(this);
    hide();
}

SnackBarHost* SnackBarHost::of(QWidget* widget)
{
    if (!widget)
        return nullptr;
    QWidget* top = widget->window();
    if (auto* host = top->findChild<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly))
        return host;
    return new SnackBarHost(top);
}

void SnackBarHost::showMessage(Message message)
{
    // The pointer turns null when its object dies, so the flag remembers that there was one;
    // gone() needs both to tell a lost context from none.
    if (message.context)
        message.hasContext = true;
    if (message.hasContext && message.context)
        connect(message.context, &QObject::destroyed, this, [this] {
            // Drops waiting messages of the gone context; a shown one leaves.
            queue_.removeIf([this](const Message& m) { return gone(m); });
            // Qt clears QPointers before it emits destroyed(), so gone() already holds here.
            if (current_ && gone(*current_)) {
                current_->action.reset();
                action_->hide();
                hideCurrent();
            }
        });
    queue_.append(std::move(message));
    // current_ stays set while a bar fades out, so a message that comes then just waits for the
    // fade's end.
    if (!current_) {
        showNext();
        return;
    }
    // A message that stays would hold the queue up for good: the newer one takes its place.
    if (current_->persistent && !leaving_)
        hideCurrent();
}

void SnackBarHost::showAction(const QString& text, Action action, QObject* context, QColor background)
{
    Message m;
    m.text = text;
    m.action = std::move(action);
    m.persistent = true;
    m.background = background;
    m.context = context;
    m.hasContext = context != nullptr;
    showMessage(std::move(m));
}

bool SnackBarHost::triggerAction()
{
    if (!current_ || !current_->action || leaving_)
        return false;
    // Taken out first, so a second click while the bar fades runs nothing.
    const std::function<void()> run = std::move(current_->action->run);
    current_->action.reset();
    action_->hide();
    hideCurrent();
    // Called last and from a local, so the callback may itself use showMessage() or clearAll(),
    // which can replace or reset current_.
    if (run)
        run();
    return true;
}

QColor SnackBarHost::currentBackground() const
{
    if (!current_)
        return {};
    return current_->background.isValid() ? current_->background : background(current_->kind);
}

int SnackBarHost::actionWidth() const
{
    if (!current_ || !current_->action)
        return 0;
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    // The padding on both sides counts as part of the action: a label 30 px wide takes 66.
    return QFontMetrics(bold).horizontalAdvance(current_->action->label) + 2 * padX;
}

QRect SnackBarHost::actionRect() const
{
    const int w = actionWidth();
    if (!w)
        return {};
    return QRect(width() - w, 0, w, height());
}

void SnackBarHost::clearAll()
{
    queue_.clear();
    timer_.stop();
    // A fade stopped midway does not emit finished(), so what its handler would reset is reset
    // here.
    fade_->stop();
    leaving_ = false;
    current_.reset();
    hide();
}

void SnackBarHost::showNext()
{
    // A message handed over with hasContext set but a null context has no destroyed() connection;
    // it is dropped here.
    queue_.removeIf([this](const Message& m) { return gone(m); });
    if (queue_.isEmpty())
        return;
    current_ = queue_.takeFirst();
    kit::setAccessibleName(this, current_->text);
    if (current_->action)
        kit::setAccessibleName(action_, current_->action->label);
    action_->setVisible(current_->action.has_value());
    // Needs current_ set first, since the size comes from its text and action.
    place();
    show();
    raise();
    kit::announce(this);
    // Messages go under dialogs.
    if (over_)
        if (auto* overlays = over_->findChild<OverlayHost*>(QString(), Qt::FindDirectChildrenOnly))
            if (overlays->isVisible())
                stackUnder(overlays);
    fade_->setDirection(QAbstractAnimation::Forward);
    fade_->start();
    if (current_->persistent)
        timer_.stop();
    else
        timer_.start(current_->duration);
}

void SnackBarHost::hideCurrent()
{
    if (!current_ || leaving_)
        return;
    timer_.stop();
    leaving_ = true;
    // If the fade-in is still running, start() does nothing more and the bar turns back from where
    // it is: 100 ms in, it takes 100 ms to leave.
    fade_->setDirection(QAbstractAnimation::Backward);
    fade_->start();
    // Time 0 is the end of a backward run, so the fade of a hidden bar finishes at once and the
    // queue moves on.
    if (!isVisible())
        fade_->setCurrentTime(0);
}

QSize SnackBarHost::sizeHint() const
{
    // Over a window 400 px wide, 352 are available; with a 66 px action the text wraps at 250. The
    // 200 px minimum wins even where less is available.
    const int avail = over_ ? qMin(maxWidth, over_->width() - 2 * margin) : maxWidth;
    const int action = actionWidth();
    const QRect text = fontMetrics().boundingRect(QRect(0, 0, qMax(40, avail - 2 * padX - action), 1000),
        Qt::TextWordWrap, current_ ? current_->text : QString());
    return {qMax(200, qMin(avail, text.width() + 2 * padX + action)), text.height() + 2 * padY};
}

void SnackBarHost::place()
{
    if (!over_)
        return;
    const QSize s = sizeHint();
    setGeometry((over_->width() - s.width()) / 2, over_->height() - margin - s.height(), s.width(), s.height());
    // Keeps the real control exactly over the label that paintEvent() draws.
    action_->setGeometry(actionRect());
}

void SnackBarHost::paintEvent(QPaintEvent*)
{
    if (!current_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal v = fade_->currentValue().toDouble();
    p.setOpacity(v);
    // The bar rises as it appears: at a quarter of the fade it is 25% opaque and 9 px below its
    // place.
    p.translate(0, (1.0 - v) * 12.0);
    p.setPen(QPen(Theme::withOpacity(Theme::gold, 0.25), 1));
    p.setBrush(currentBackground());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.setPen(Theme::text);
    const int action = actionWidth();
    p.drawText(rect().adjusted(padX, padY, -padX - action, -padY), Qt::TextWordWrap | Qt::AlignVCenter, current_->text);
    if (action) {
        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        p.setFont(bold);
        p.setPen(Theme::gold);
        p.drawText(actionRect(), Qt::AlignCenter, current_->action->label);
    }
}

void SnackBarHost::mousePressEvent(QMouseEvent* event)
{
    // Accepted whatever the button or state, so a press on the bar does not go on to the widget
    // beneath.
    event->accept();
    if (event->button() != Qt::LeftButton || !current_ || leaving_)
        return;
    if (current_->action && actionRect().contains(event->position().toPoint())) {
        triggerAction();
        return;
    }
    // A bar that waits for its action goes when clicked elsewhere; a plain one keeps its time.
    if (current_->action || current_->persistent)
        hideCurrent();
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event)
{
    // over_ already has its new size when this event arrives. The event is passed on, not
    // consumed, so over_ still handles its own resize.
    if (watched == over_ && event->type() == QEvent::Resize && current_)
        place();
    return QWidget::eventFilter(watched, event);
}

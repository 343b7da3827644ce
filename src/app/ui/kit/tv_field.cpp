#include "ui/kit/tv_field.h"

#include "ui/kit/accessible_name.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int fieldHeight = 56;
constexpr int sidePadding = 14;
constexpr int iconSize = 20;
} // namespace

TvField::TvField(QWidget* parent)
    : QWidget(parent)
    , input_(new QLineEdit(this))
{
    // The field paints the decoration; the input inside is bare.
    input_->setFrame(false);
    input_->setProperty("bare", true);
    input_->setFont(AppFonts::font(AppFonts::body, 15));
    input_->installEventFilter(this);
    setFocusProxy(input_);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::IBeamCursor);
    connect(input_, &QLineEdit::textChanged, this, [this] {
        relayout();
        update();
    });
    relayout();
}

void TvField::setLabel(const QString& label)
{
    label_ = label;
    kit::setAccessibleName(input_, label);
    update();
}

void TvField::setLeadingIcon(std::optional<AppIcon> icon)
{
    icon_ = icon;
    relayout();
    update();
}

void TvField::setTrailing(QWidget* widget)
{
    if (trailing_ && trailing_ != widget)
        trailing_->deleteLater();
    trailing_ = widget;
    if (trailing_) {
        trailing_->setParent(this);
        trailing_->show();
    }
    relayout();
}

bool TvField::labelFloats() const
{
    return input_->hasFocus() || !input_->text().isEmpty();
}

QSize TvField::sizeHint() const
{
    return {280, fieldHeight};
}
QSize TvField::minimumSizeHint() const
{
    return {120, fieldHeight};
}

void TvField::relayout()
{
    int left = sidePadding + (icon_ ? iconSize + 10 : 0);
    int right = sidePadding;
    if (trailing_) {
        const QSize s = trailing_->sizeHint().boundedTo(QSize(width() / 2, fieldHeight - 8));
        trailing_->setGeometry(
            width() - sidePadding + 4 - s.width(), (height() - s.height()) / 2, s.width(), s.height());
        right += s.width() + 4;
    }
    // With a label the text sits below the floated label; without one it is centred.
    const int top = label_.isEmpty() ? (height() - 24) / 2 : height() / 2 - 4;
    input_->setGeometry(left, top, qMax(10, width() - left - right), 24);
}

bool TvField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == input_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        relayout();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void TvField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void TvField::mousePressEvent(QMouseEvent* event)
{
    input_->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void TvField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool focused = input_->hasFocus();
    p.setPen(QPen(focused ? Theme::gold : Theme::outline, 1));
    p.setBrush(Theme::deep);
    p.drawRoundedRect(box, AppTheme::inputRadius, AppTheme::inputRadius);

    int left = sidePadding;
    if (icon_) {
        AppIcons::paint(p, QRectF(left, (height() - iconSize) / 2.0, iconSize, iconSize), *icon_,
            focused ? Theme::gold : Theme::muted);
        left += iconSize + 10;
    }
    if (!label_.isEmpty()) {
        const bool floats = labelFloats();
        p.setFont(AppFonts::font(AppFonts::body, floats ? 12 : 15));
        p.setPen(floats && focused ? Theme::gold : Theme::muted);
        const int right = trailing_ ? trailing_->x() - 4 : width() - sidePadding;
        const QRectF area = floats ? QRectF(left, 7, right - left, 18) : QRectF(left, 0, right - left, height());
        p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            p.fontMetrics().elidedText(label_, Qt::ElideRight, int(area.width())));
    }
}

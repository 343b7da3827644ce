#include "ui/widgets/ledger/fin_field.h"

#include "core/money_input.h"
#include "ui/kit/accessible_name.h"
#include "ui/kit/labels.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>

FinField::FinField(QString hint, bool amount, QString prefix, QWidget* parent)
    : QWidget(parent)
    , input_(new QLineEdit(this))
    , amount_(amount)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(0);
    if (!prefix.isEmpty()) {
        prefix_ = kit::textLabel(prefix, 15, Theme::lightGold, QFont::DemiBold, this);
        row->addWidget(prefix_);
    }
    input_->setFrame(false);
    input_->setProperty("bare", true);
    input_->setFont(AppFonts::font(AppFonts::body, 15));
    input_->setPlaceholderText(hint);
    // The hint is all the field says of itself.
    kit::setAccessibleName(input_, hint);
    QPalette p = input_->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, Theme::text);
    p.setColor(QPalette::PlaceholderText, Theme::withOpacity(Theme::muted, 0.7));
    input_->setPalette(p);
    input_->installEventFilter(this);
    if (amount_)
        input_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    row->addWidget(input_, 1);
    setFocusProxy(input_);
    // textChanged, not textEdited: text set through the accessibility interface (a screen reader,
    // a password manager) arrives only as a change of text.
    connect(input_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (settingText_)
            return;
        QString kept = text;
        if (amount_) {
            kept = finance::keepAmountPrefix(text);
            if (kept != text) {
                const int cursor = qMin(input_->cursorPosition(), int(kept.size()));
                const QScopedValueRollback guard(settingText_, true);
                input_->setText(kept);
                input_->setCursorPosition(cursor);
            }
        }
        emit edited(kept);
    });
}

QString FinField::text() const
{
    return input_->text();
}

void FinField::setText(const QString& text)
{
    if (input_->text() == text)
        return;
    const QScopedValueRollback guard(settingText_, true);
    input_->setText(text);
}

void FinField::setHint(const QString& hint)
{
    input_->setPlaceholderText(hint);
    kit::setAccessibleName(input_, hint);
}

QSize FinField::sizeHint() const
{
    return {240, 48};
}

bool FinField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == input_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void FinField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, Theme::deep);
    p.setPen(QPen(input_->hasFocus() ? Theme::gold : Theme::outline, input_->hasFocus() ? 1.5 : 1));
    p.drawPath(path);
}

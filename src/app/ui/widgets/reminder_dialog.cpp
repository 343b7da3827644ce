#include "ui/widgets/reminder_dialog.h"

#include "l10n/tr.h"

#include <QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {
// The icon left of the title, drawn so the dialog needs no image files.
class ReminderIcon final : public QWidget {
public:
    ReminderIcon(ReminderDialog::Icon icon, QColor color, QWidget* parent)
        : QWidget(parent)
        , icon_(icon)
        , color_(color)
    {
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(color_, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
        const QPointF c = box.center();
        switch (icon_) {
        case ReminderDialog::Icon::errorOutline:
            p.drawEllipse(box);
            p.drawLine(QPointF(c.x(), box.top() + 4), QPointF(c.x(), c.y() + 1));
            p.drawPoint(QPointF(c.x(), box.bottom() - 3.5));
            break;
        case ReminderDialog::Icon::warningTriangle: {
            QPainterPath path;
            path.moveTo(c.x(), box.top());
            path.lineTo(box.right(), box.bottom());
            path.lineTo(box.left(), box.bottom());
            path.closeSubpath();
            p.drawPath(path);
            p.drawLine(QPointF(c.x(), box.top() + 6), QPointF(c.x(), box.bottom() - 5));
            p.drawPoint(QPointF(c.x(), box.bottom() - 2.5));
            break;
        }
        case ReminderDialog::Icon::clock:
            p.drawEllipse(box);
            p.drawLine(c, QPointF(c.x(), box.top() + 4));
            p.drawLine(c, QPointF(c.x() + 4, c.y() + 2));
            break;
        }
    }

private:
    ReminderDialog::Icon icon_;
    QColor color_;
};

// Tells the awaiting coroutine that the dialog is closed or gone.
class CloseWaiter final : public QObject {
    Q_OBJECT
signals:
    void closed();
};

QCoro::Task<bool> showWhileShown(QPointer<QWidget> page, Reminder reminder)
{
    if (!page || !page->isVisible())
        co_return false;
    auto dialog = ReminderDialog::showAndWait(reminder.kind, reminder.value, page);
    co_await std::move(dialog);
    co_return true;
}
} // namespace

AlertService::Presenter ReminderDialog::presenterOver(QPointer<QWidget> page)
{
    return [page](Reminder reminder) { return showWhileShown(page, reminder); };
}

ReminderDialog::ReminderDialog(Kind kind, qint64 value, QWidget* parent)
    : QDialog(parent)
    , kind_(kind)
    , value_(value)
{
    setModal(true);
    setObjectName(QStringLiteral("reminderDialog"));

    icon_ = new ReminderIcon(icon(), iconColor(), this);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    title_->setFont(bold);
    message_ = new QLabel(this);
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    button_ = new QPushButton(this);
    button_->setDefault(true);
    connect(button_, &QPushButton::clicked, this, &QDialog::accept);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(icon_);
    head->addWidget(title_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(button_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(14);
    layout->addLayout(head);
    layout->addWidget(message_);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    retranslate();
}

ReminderDialog::Icon ReminderDialog::icon() const
{
    switch (kind_) {
    case Kind::trafficExhausted:
    case Kind::planExpired:
        return Icon::errorOutline;
    case Kind::trafficHigh:
        return Icon::warningTriangle;
    case Kind::planExpiring:
        return Icon::clock;
    }
    return Icon::errorOutline;
}

QColor ReminderDialog::iconColor() const
{
    return icon() == Icon::errorOutline ? QColor(0xE5, 0x39, 0x35) : QColor(0xFB, 0x8C, 0x00);
}

QString ReminderDialog::title() const
{
    switch (kind_) {
    case Kind::trafficExhausted:
        return l10n::tr(u"流量已用尽");
    case Kind::trafficHigh:
        return l10n::tr(u"流量提醒");
    case Kind::planExpired:
        return l10n::tr(u"套餐已到期");
    case Kind::planExpiring:
        return l10n::tr(u"套餐即将到期");
    }
    return {};
}

QString ReminderDialog::message() const
{
    switch (kind_) {
    case Kind::trafficExhausted:
        return l10n::tr(u"您的流量已全部用完，请续费或购买新套餐以继续使用服务。");
    case Kind::trafficHigh:
        return l10n::trf(u"您的流量已使用 {p}%，请注意用量。", {{QStringLiteral("p"), l10n::valueText(value_)}});
    case Kind::planExpired:
        return l10n::tr(u"您的套餐已到期，请续费以继续使用服务。");
    case Kind::planExpiring:
        return l10n::trf(u"您的套餐将在 {d} 天后到期，请及时续费。", {{QStringLiteral("d"), l10n::valueText(value_)}});
    }
    return {};
}

void ReminderDialog::retranslate()
{
    setWindowTitle(title());
    title_->setText(title());
    message_->setText(message());
    button_->setText(l10n::tr(u"我知道了"));
}

void ReminderDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

QCoro::Task<> ReminderDialog::showAndWait(Kind kind, qint64 value, QWidget* parent)
{
    QPointer<ReminderDialog> dialog = new ReminderDialog(kind, value, parent);
    auto waiter = std::make_unique<CloseWaiter>();
    connect(dialog, &QDialog::finished, waiter.get(), &CloseWaiter::closed);
    connect(dialog, &QObject::destroyed, waiter.get(), &CloseWaiter::closed);
    dialog->open();
    co_await qCoro(waiter.get(), &CloseWaiter::closed);
    if (dialog)
        dialog->deleteLater();
}

#include "reminder_dialog.moc"

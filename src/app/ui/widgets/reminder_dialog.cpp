#include "ui/widgets/reminder_dialog.h"

#include "l10n/tr.h"
#include "ui/kit/overlay_host.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/styled_label.h"

#include <QEvent>

namespace {
AppIcon glyph(ReminderDialog::Icon icon)
{
    switch (icon) {
    case ReminderDialog::Icon::errorOutline:
        return AppIcon::errorOutline;
    case ReminderDialog::Icon::warningTriangle:
        return AppIcon::warning;
    case ReminderDialog::Icon::clock:
        return AppIcon::schedule;
    }
    return AppIcon::errorOutline;
}

QCoro::Task<bool> showWhileShown(QPointer<QWidget> page, Reminder reminder)
{
    if (!page || !page->isVisible())
        co_return false;
    co_await ReminderDialog::showAndWait(reminder.kind, reminder.value, page);
    co_return true;
}
} // namespace

AlertService::Presenter ReminderDialog::presenterOver(QPointer<QWidget> page)
{
    return [page](Reminder reminder) { return showWhileShown(page, reminder); };
}

ReminderDialog::ReminderDialog(Kind kind, qint64 value, QWidget* parent)
    : DialogFrame(QString(), parent)
    , kind_(kind)
    , value_(value)
{
    setObjectName(QStringLiteral("reminder-dialog"));
    setMaxWidth(400);
    setTitleIcon(glyph(icon()), iconColor());
    message_ = new StyledLabel(AppTheme::TextStyle::bodyMedium, QString(), Theme::text);
    message_->setObjectName(QStringLiteral("reminder-message"));
    message_->setWordWrap(true);
    setContent(message_);
    addAction(QString(), ActionKind::primary, [this] { close(); });
    button_ = qobject_cast<ActionButton*>(actions().constLast());
    button_->setObjectName(QStringLiteral("reminder-close"));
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
    return icon() == Icon::errorOutline ? Theme::error : Theme::warning;
}

QString ReminderDialog::titleText() const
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
    setTitle(titleText());
    message_->setText(message());
    button_->setLabel(l10n::tr(u"我知道了"));
}

void ReminderDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    DialogFrame::changeEvent(event);
}

QCoro::Task<> ReminderDialog::showAndWait(Kind kind, qint64 value, QWidget* page)
{
    OverlayHost* host = OverlayHost::of(page);
    if (!host)
        co_return;
    auto* dialog = new ReminderDialog(kind, value);
    // The reminder belongs to the page: it does not stay over the next screen.
    QPointer<OverlayHost> hostGuard(host);
    connect(page, &QObject::destroyed, dialog, [hostGuard, dialog] {
        if (hostGuard)
            hostGuard->close(dialog);
    });
    co_await host->open(dialog, DialogFrame::options());
}

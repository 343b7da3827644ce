#include "ui/widgets/app_version_text.h"

#include "core/call_result.h"
#include "core/service_slot.h"
#include "l10n/tr.h"
#include "panel/app_info.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_colors.h"

#include <QCoroFuture>
#include <QEvent>

namespace {
QCoro::Task<QString> fromAppInfo()
{
    co_return co_await AppInfo::versionName();
}
} // namespace

AppVersionLookup::AppVersionLookup(AppVersionText::VersionSource source)
    : source_(source ? std::move(source) : AppVersionText::VersionSource(&fromAppInfo))
{
}

AppVersionLookup& AppVersionLookup::instance()
{
    return ServiceSlot<AppVersionLookup>::get("AppVersionLookup");
}

void AppVersionLookup::ensureStarted()
{
    if (started_)
        return;
    started_ = true;
    (void)run(this, source_);
}

QCoro::Task<> AppVersionLookup::run(QPointer<AppVersionLookup> self, AppVersionText::VersionSource source)
{
    const CallResult<QString> v = co_await settle(QStringLiteral("[AppVersion]"), source());
    if (!self)
        co_return;
    self->value_ = v ? *v : QString();
    self->finished_ = true;
    emit self->valueChanged();
}

AppVersionText::AppVersionText(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setFont(AppFonts::font(AppFonts::body, 12));
    AppTheme::setTextColour(this, Theme::muted);
    connect(&AppVersionLookup::instance(), &AppVersionLookup::valueChanged, this, &AppVersionText::refresh);
    refresh();
    AppVersionLookup::instance().ensureStarted();
}

QString AppVersionText::versionName() const
{
    return AppVersionLookup::instance().value();
}

void AppVersionText::refresh()
{
    const QString v = versionName();
    setText(v.isEmpty() ? l10n::tr(u"曜禾云加速") : l10n::trf(u"曜禾云加速 v{v}", {{QStringLiteral("v"), v}}));
}

void AppVersionText::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QLabel::changeEvent(event);
}

/*
 * Shows a title and a sign-out button, and runs the sign-out as a detached task. signOut() sets
 * signingOut_ and marks the button busy, then the task clears the stored sign-in and calls the
 * owner's handler. The flag is not reset, so one page signs out at most once.
 */
#include "ui/screens/signin/placeholder_shell.h"

#include "core/async.h"
#include "core/errors.h"
#include "core/log.h"
#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "panel/api_config.h"
#include "routing/routing_sync_service.h"
#include "ui/theme/theme_spacing.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/styled_label.h"

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The handler is copied into the task and the page is held by a QPointer, so both can be checked
// after the wait. If the page was deleted meanwhile, the handler is not run.
QCoro::Task<> clearThenHandOver(QPointer<QWidget> page, std::function<void()> onLogout)
{
    // A failed clearing is logged and goes no further, so the handover below still takes place.
    try {
        const ApiConfig config;
        co_await config.clearAuth();
    } catch (...) {
        applog::line(u"[Shell]", failureLogText(std::current_exception()));
    }
    if (page && onLogout)
        onLogout();
}

} // namespace

PlaceholderShell::PlaceholderShell(std::function<void()> onLogout, QWidget* parent)
    : QWidget(parent)
    , onLogout_(std::move(onLogout))
    , title_(new StyledLabel(AppTheme::TextStyle::headlineSmall, {}, Theme::gold, this))
    , signOut_(new ActionButton(
          ActionButton::Kind::outlined, {}, [this] { signOut(); }, this))
{
    setObjectName(QStringLiteral("shell-placeholder"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::page);
    setPalette(pal);
    title_->setAlignment(Qt::AlignCenter);
    signOut_->setObjectName(QStringLiteral("shell-sign-out"));
    signOut_->setIcon(AppIcon::logout);
    auto* l = new QVBoxLayout(this);
    l->addStretch(1);
    l->addWidget(title_);
    l->addSpacing(Spacing::xxl);
    l->addWidget(signOut_, 0, Qt::AlignHCenter);
    l->addStretch(1);
    // The title and the button were made without text and get it here.
    retranslate();
    // Under the main shell the routing lists sync from sign-in to sign-out.
    RoutingSyncService::instance().start();
}

void PlaceholderShell::signOut()
{
    if (signingOut_)
        return;
    signingOut_ = true;
    signOut_->setBusy(true);
    async::fireAndForget(clearThenHandOver(this, onLogout_), QStringLiteral("[Shell]"));
}

void PlaceholderShell::retranslate()
{
    title_->setText(l10n::tr(u"曜禾云加速"));
    const AppLocalizations* loc = AppLocalizations::of(this);
    signOut_->setLabel(msg(loc, &AppLocalizations::signOutAction, QStringLiteral("Log Out")));
}

void PlaceholderShell::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The text lookup starts from this widget, so it is repeated when the parent changes.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange)
        retranslate();
}

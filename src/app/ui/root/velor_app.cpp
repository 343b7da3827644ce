#include "ui/root/velor_app.h"

#include "core/log.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_controller.h"
#include "l10n/tr.h"
#include "ui/kit/flush_layout.h"
#include "ui/kit/global_key.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/motion/cpu_watchdog.h"
#include "ui/motion/motion_policy.h"
#include "ui/motion/pointer_activity_filter.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/cpu_watchdog_banner.h"

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QTranslator>
#include <QVBoxLayout>

VelorApp::VelorApp(QWidget* rootPage, QWidget* parent)
    : QWidget(parent)
    , navigator_(new Navigator)
    , banner_(new CpuWatchdogBanner(navigator_, CpuWatchdog::instance(), MotionPolicy::instance(), this))
    , pointerFilter_(new PointerActivityFilter(MotionPolicy::instance(), this))
{
    setObjectName(QStringLiteral("velor-app"));
    auto* layout = kit::flushColumn(this, 0);
    layout->addWidget(banner_);
    if (rootPage)
        navigator_->setRoot(rootPage);
    velorNavigatorKey().bind(navigator_);

    // Both filters go with this view (a deleted filter is removed from the application).
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        AppTheme::apply(*app);
        app->installEventFilter(pointerFilter_);
        app->installEventFilter(this);
    }
    // A change of language, chosen or the system's, asks for a rebuild.
    connect(&LocaleController::notifier(), &LocaleNotifier::rebuildRequested, this, &VelorApp::followLanguage);
    followLanguage();
}

// A translator takes itself out of the application when it is deleted.
VelorApp::~VelorApp() = default;

void VelorApp::followLanguage()
{
    // Qt's own texts are English; only Chinese needs a translator.
    const bool zh = LocaleController::isZh();
    if (zh == bool(toolkitTexts_))
        return;
    if (!zh) {
        toolkitTexts_.reset();
        return;
    }
    auto texts = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!texts->load(
            QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        applog::line(u"[Locale]", QStringLiteral("no Chinese texts of the toolkit in ") + folder);
        return;
    }
    QCoreApplication::installTranslator(texts.get());
    // What a text field's menu reads now, looked up as the field does: a folder with a stale or
    // foreign file loads and still leaves the menu English.
    applog::line(u"[Locale]",
        QStringLiteral("toolkit texts from ") + texts->filePath() + QStringLiteral("; a text field's menu reads ")
            + QCoreApplication::translate("QLineEdit", "&Copy"));
    toolkitTexts_ = std::move(texts);
}

OverlayHost* VelorApp::overlays() const
{
    return overlays_;
}

SnackBarHost* VelorApp::snackBars() const
{
    return snackBars_;
}

void VelorApp::mount()
{
    QWidget* top = window();
    if (top == window_)
        return;
    window_ = top;
    AppLocalizations::installScope(top);
    snackBars_ = SnackBarHost::of(top);
    overlays_ = OverlayHost::of(top);
    // Whatever was made first, snack bars lie over the pages and dialogs over both.
    snackBars_->raise();
    overlays_->raise();
    velorScaffoldMessengerKey().bind(snackBars_);
}

bool VelorApp::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
        mount();
        break;
    case QEvent::LanguageChange:
        if (window_ && window_ != this)
            window_->setWindowTitle(l10n::tr(u"曜禾云加速"));
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool VelorApp::eventFilter(QObject* watched, QEvent* event)
{
    // The application hears of a change of the system's languages; with a language chosen, the
    // texts stay as they are.
    if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance()
        && LocaleController::code().isEmpty())
        LocaleController::rebuildAll();
    return QWidget::eventFilter(watched, event);
}

#include "support/screen_rig.h"

#include "l10n/app_localizations.h"
#include "l10n/locale_controller.h"
#include "main/app_root.h"
#include "support/test_helpers.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace tst {

ScreenRig::ScreenRig()
    : ScreenRig(Options())
{
}

ScreenRig::ScreenRig(Options options)
    : panel_(options.flavour)
{
    session_ = std::make_unique<PanelSession>(panel_, options.signedIn);
    // The root over the rest of the fakes (the session's panel services stay).
    folders().provide([this](AppRoot::Provided& p) {
        p.urlLauncher = &urlLauncher_;
        p.windowManager = &windowManager_;
        p.tray = &tray_;
        p.webView = &webViews_;
    });
    // The built program's data folder: fonts, icons and images as the program has them.
    folders().locations().data = QStringLiteral(QUORVI_BUILD_DATA_DIR);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        AppTheme::apply(*app);

    // The window as the program builds it: the pages fill it, overlays and snack bars lie above.
    window_ = std::make_unique<QWidget>();
    window_->resize(options.size);
    // The message set is available inside the window, as under the program's root view.
    AppLocalizations::installScope(window_.get());
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    navigator_ = new Navigator(window_.get());
    layout->addWidget(navigator_);
    overlays_ = new OverlayHost(window_.get());
    snackBars_ = new SnackBarHost(window_.get());
}

ScreenRig::~ScreenRig()
{
    // Pages go while the services they may still call exist.
    window_.reset();
    session_.reset();
}

void ScreenRig::showRoot(QWidget* page)
{
    navigator_->setRoot(page);
    window_->show();
    settle();
}

void ScreenRig::settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

QImage ScreenRig::shot(const QString& name)
{
    settle();
    const QImage image = window_->grab().toImage();
    const QString dir = QStringLiteral(QUORVI_SCREENS_DIR);
    if (!QDir().mkpath(dir) || !image.save(QDir(dir).filePath(name + QStringLiteral(".png"))))
        qWarning("screen rig: cannot save the picture %s", qPrintable(name));
    return image;
}

LanguageRig::LanguageRig(Options options, const QString& language)
    : ScreenRig(options)
{
    await(LocaleController::setCode(language));
}

QString labelText(QWidget* root, const QString& key)
{
    auto* label = root->findChild<QLabel*>(key);
    return label ? label->text() : QStringLiteral("<none>");
}

} // namespace tst

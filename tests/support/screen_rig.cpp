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
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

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

QImage ScreenRig::onScreen()
{
    QWidget& w = window();
    return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

LanguageRig::LanguageRig(Options options, const QString& language)
    : ScreenRig(options)
{
    await(LocaleController::setCode(language));
}

void tap(QWidget* w)
{
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton);
}

QString labelText(QWidget* root, const QString& key)
{
    auto* label = root->findChild<QLabel*>(key);
    return label ? label->text() : QStringLiteral("<none>");
}

int largestChannelDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 255;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            largest = std::max({largest, std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                std::abs(qBlue(ra[x]) - qBlue(rb[x])), std::abs(qAlpha(ra[x]) - qAlpha(rb[x]))});
    }
    return largest;
}

} // namespace tst

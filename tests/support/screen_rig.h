#pragma once

#include "support/fake_panel.h"
#include "support/fake_tray_backend.h"
#include "support/fake_web_view.h"
#include "support/fake_window_manager.h"
#include "support/panel_session.h"
#include "support/recording_url_launcher.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

class Navigator;
class OverlayHost;
class SnackBarHost;

namespace tst {

// Everything a screen test stands on, in one object: temporary folders and the program's
// composition root over fakes (in-memory secure store, recording URL launcher, window manager, tray and web views),
// a fake panel that the panel services are aimed at (signed in unless asked otherwise), the theme
// and data folder of the program, and a window built as the program's: a navigator holding the
// pages, an overlay host and a snack-bar host.
//
//   tst::ScreenRig rig;
//   auto* page = rig.show(new AccountPage);
//   QTRY_COMPARE(page->findChild<QLabel*>("acct-email")->text(), rig.panel().account.email);
//   rig.shot("account-signed-in");
class ScreenRig {
public:
    struct Options {
        bool signedIn = true;
        FakePanel::Flavour flavour = FakePanel::Flavour::V2Board;
        QSize size = QSize(1000, 720);
    };

    ScreenRig();
    explicit ScreenRig(Options options);
    ~ScreenRig();
    Q_DISABLE_COPY_MOVE(ScreenRig)

    FakePanel& panel() { return panel_; }
    PanelSession& session() { return *session_; }
    TempFolders& folders() { return session_->folders(); }
    RecordingUrlLauncher& urlLauncher() { return urlLauncher_; }
    FakeWindowManager& windowManager() { return windowManager_; }
    FakeTrayBackend& tray() { return tray_; }
    FakeWebViewFactory& webViews() { return webViews_; }

    QWidget& window() { return *window_; }
    Navigator& navigator() { return *navigator_; }
    OverlayHost& overlays() { return *overlays_; }
    SnackBarHost& snackBars() { return *snackBars_; }

    // Makes `page` the navigator's root page, shows the window and lets it lay out.
    template <class Page>
    Page* show(Page* page)
    {
        showRoot(page);
        return page;
    }
    // Lets pending events (layout, painting, answers that have arrived) run.
    void settle();
    // The window as a picture, also saved as build/screens/<name>.png for a person to look at.
    QImage shot(const QString& name);
    // What the screen holds for the window now, as the last paints left it (no new paint).
    QImage onScreen();

private:
    void showRoot(QWidget* page);

    // The fakes outlive the root that hands them out.
    FakePanel panel_;
    RecordingUrlLauncher urlLauncher_;
    FakeWindowManager windowManager_;
    FakeTrayBackend tray_;
    FakeWebViewFactory webViews_;
    std::unique_ptr<PanelSession> session_;
    std::unique_ptr<QWidget> window_;
    Navigator* navigator_ = nullptr;
    OverlayHost* overlays_ = nullptr;
    SnackBarHost* snackBars_ = nullptr;
};

// A rig whose interface language is set from the start.
struct LanguageRig : ScreenRig {
    explicit LanguageRig(Options options = {}, const QString& language = QStringLiteral("zh"));
};

// A left click on `w`; a missing widget fails the test.
void tap(QWidget* w);

// The text of the label named `key` under `root`, or "<none>" when there is none.
QString labelText(QWidget* root, const QString& key);

// The first widget of type W under `root` that is on screen: one it replaced may still wait for
// its deletion.
template <class W>
W* shownChild(const QWidget* root)
{
    for (W* w : root->findChildren<W*>())
        if (w->isVisible())
            return w;
    return nullptr;
}

// The largest difference of one colour channel between two pictures (255 when their sizes differ):
// a clipped paint may round a blend a level apart from a full one, a part left unpainted is more.
int largestChannelDifference(const QImage& a, const QImage& b);

} // namespace tst

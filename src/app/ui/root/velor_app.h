#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class CpuWatchdogBanner;
class Navigator;
class OverlayHost;
class PointerActivityFilter;
class QTranslator;
class SnackBarHost;

// The root view: the frame every page of the app is shown in. Start-up makes it once over the
// root application page and puts it into the main window, which it fills. It
// - gives the application the theme and feeds pointer input anywhere in it to the motion policy;
// - holds the pages in the app's navigator (velorNavigatorKey), inside the CPU watchdog's banner;
// - once it is in a window, makes that window the scope of the message set (so dialogs, sheets
//   and snack bars opened in it are inside it) and binds the window's snack-bar host
//   (velorScaffoldMessengerKey);
// - rebuilds every window when the system's language changes while the user has chosen none;
// - gives the toolkit's own texts (the standard menus of text fields) in the interface language;
// - gives the window its title again on a change of language.
class VelorApp final : public QWidget {
    Q_OBJECT

public:
    // `rootPage` (owned from now on) is the navigator's first page; none leaves it empty.
    explicit VelorApp(QWidget* rootPage, QWidget* parent = nullptr);
    ~VelorApp() override;

    Navigator& navigator() const { return *navigator_; }
    CpuWatchdogBanner& banner() const { return *banner_; }
    // The hosts of the window the view is in; null until it is in one (or shown as one).
    OverlayHost* overlays() const;
    SnackBarHost* snackBars() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mount();
    void followLanguage();

    Navigator* navigator_;
    CpuWatchdogBanner* banner_;
    PointerActivityFilter* pointerFilter_;
    QPointer<QWidget> window_;
    QPointer<OverlayHost> overlays_;
    QPointer<SnackBarHost> snackBars_;
    // Qt's Chinese texts, installed while the interface is Chinese.
    std::unique_ptr<QTranslator> toolkitTexts_;
};

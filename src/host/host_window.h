#pragma once

#include <QWidget>

// The program's main window. It opens hidden at (10, 10) with 1280 × 720 logical pixels (Qt
// applies the monitor's scale itself); the app library puts its root view into it and shows it.
class HostWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* title = "QuorviCloud";

    HostWindow();

    // Ends the program when the window is closed for real (close prevention off).
    void setQuitWhenClosed(bool quit) { quitWhenClosed_ = quit; }
    bool quitWhenClosed() const { return quitWhenClosed_; }

    // A second start asked for the window: restore or show it and bring it to the front. The
    // application is not told; the window reappears with whatever page it shows.
    void showFromHandOver();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool quitWhenClosed_ = false;
};

#pragma once

#include <QObject>

// Decides whether keyboard focus is shown. Any key press switches to keyboard mode; a pointer press
// or touch switches back to pointer mode, in which no focus ring shows. Focus targets (TvTap) draw
// their ring only in keyboard mode. The tracker watches the whole application from its first use.
class FocusHighlight final : public QObject {
    Q_OBJECT

public:
    enum class Mode { pointer, keyboard };

    static FocusHighlight& instance();

    Mode mode() const { return mode_; }
    bool keyboard() const { return mode_ == Mode::keyboard; }
    void setMode(Mode mode);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void modeChanged(FocusHighlight::Mode mode);

private:
    friend class AppRoot; // makes the one process-wide object
    FocusHighlight();
    Mode mode_ = Mode::pointer;
};

#pragma once

#include "panel/notice.h"

#include <QWidget>

#include <functional>

class TvTap;

// The pop-up notice: a card of 320 with the notice's picture (or a bell), its title, its text in a
// scrolling area and a "Got it" button. The card stays inside the window: the title takes at most
// three lines and the text scrolls, so the button can always be reached.
class LogNoticeDialog final : public QWidget {
    Q_OBJECT

public:
    explicit LogNoticeDialog(Notice notice, QWidget* parent = nullptr);

    // The title cut to `lines` lines of `width` in `font`, the last one ending with an ellipsis.
    static QString clampLines(const QString& text, const QFont& font, qreal width, int lines);

    TvTap* confirmButton() const { return confirm_; }
    const Notice& notice() const { return notice_; }

    static constexpr const char* seenPreferenceKey = "last_read_notice_id";

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class ConfirmLabel;

    void confirm();

    Notice notice_;
    TvTap* confirm_;
    ConfirmLabel* confirmLabel_;
};

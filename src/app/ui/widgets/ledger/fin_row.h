#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

// One record line: the title (14 px, one line) over the subtitle (12 px, muted, at most two
// lines), both elided, and at the end the trailing text (14 px, semi-bold, in its colour) over an
// optional note (11 px, muted); a line under it. It takes no taps. Assistive technology reads it
// as a label of its texts, in full.
class FinRow final : public QWidget {
    Q_OBJECT

public:
    FinRow(QString title, QString subtitle, QString trailing, QColor trailingColor,
        std::optional<QString> note = std::nullopt, QWidget* parent = nullptr);

    QString title() const { return title_; }
    QString subtitle() const { return subtitle_; }
    QString trailing() const { return trailing_; }
    QColor trailingColor() const { return trailingColor_; }
    std::optional<QString> note() const { return note_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int endWidth() const;
    // The subtitle's lines in `width`, at most two, the last one elided.
    QStringList subtitleLines(int width) const;

    QString title_;
    QString subtitle_;
    QString trailing_;
    QColor trailingColor_;
    std::optional<QString> note_;
};

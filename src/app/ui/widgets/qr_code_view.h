#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

// A QR code of a text (a sign-in link) in a white box with rounded corners, 200 × 200. Modules are
// whole pixels, so a camera reads it crisply. Without a text, or with one too long for a code, the
// box shows its placeholder (a spinner, a refresh symbol) centred instead.
class QrCodeView final : public QWidget {
    Q_OBJECT

public:
    explicit QrCodeView(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    // The code's modules; empty without a code.
    bool hasCode() const { return count_ > 0; }
    int moduleCount() const { return count_; }
    bool isDark(int x, int y) const;
    // Where module (0, 0) starts and how large a module is, in the view's pixels.
    QRect codeRect() const;

    // Shown centred while there is no code; the view takes ownership. Null: an empty white box.
    void setPlaceholder(QWidget* placeholder);
    QWidget* placeholder() const { return placeholder_; }

    static constexpr int side = 200;
    static constexpr int radius = 16;
    // The white margin around the code (at least the four modules a reader needs, at 200 px).
    static constexpr int margin = 14;

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placePlaceholder();

    QString text_;
    std::vector<bool> modules_;
    int count_ = 0;
    QPointer<QWidget> placeholder_;
};

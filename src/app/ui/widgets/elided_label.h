#pragma once

#include <QLabel>

class QColor;

// One line of plain text cut with an ellipsis at the end, never wrapped; the whole text stays the
// accessible name.
class ElidedLabel final : public QLabel {
public:
    ElidedLabel(QString text, int px, const QColor& colour, int minimumWidth = 20, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString full_;
};

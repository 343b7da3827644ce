#pragma once

#include <QList>
#include <QMargins>
#include <QScrollArea>

#include <chrono>

class FadeInWidget;

// A scrolling column whose entries enter one after another: entry i fades in after itemDelay × i,
// over itemDuration, ease-out cubic, sliding up from (0, 20) of its own size.
class StaggeredList : public QScrollArea {
    Q_OBJECT

public:
    StaggeredList(QList<QWidget*> children, std::chrono::milliseconds itemDelay = std::chrono::milliseconds(100),
        std::chrono::milliseconds itemDuration = std::chrono::milliseconds(600), QMargins padding = QMargins(),
        int spacing = 12, QWidget* parent = nullptr);

    int count() const { return int(entries_.size()); }
    FadeInWidget* entry(int index) const { return entries_.value(index); }
    // When entry `index` starts entering, counted from the list's creation.
    std::chrono::milliseconds startOf(int index) const { return itemDelay_ * index; }

protected:
    bool event(QEvent* event) override;

private:
    QList<FadeInWidget*> entries_;
    std::chrono::milliseconds itemDelay_;
};

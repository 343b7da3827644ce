#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class FinSegment;
class QVBoxLayout;

// The records of a finance page: the segment that picks a list, above the list, which shows a
// spinner while it loads, its failure, a line when it has no rows, or its rows.
class FinRecordList final : public QWidget {
    Q_OBJECT

public:
    // `onSegment` gets the index of a tapped chip, also the selected one's.
    explicit FinRecordList(std::function<void(int)> onSegment, QWidget* parent = nullptr);

    FinSegment* segment() const { return segment_; }
    // Puts `widget` between the segment and the list.
    void addAboveList(QWidget* widget);

    // Empties the list and shows its spinner while `loading`, else its failure if there is one;
    // gives true when either is shown.
    bool showState(bool loading, const std::optional<QString>& error);
    // The line of an empty list.
    void showEmpty(const QString& text);
    void addRow(QWidget* row);

private:
    FinSegment* segment_;
    QVBoxLayout* body_;
};

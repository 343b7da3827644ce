#pragma once

#include "engine/server_node.h"
#include "ui/screens/nodes/speed_test_controller.h"
#include "ui/widgets/dialog_frame.h"

#include <functional>
#include <optional>

class ProgressBar;
class StyledLabel;
class TextButton;
class SpeedTestRow;
class QScrollArea;

namespace kit {
class RecyclingRows;
}

// The speed test's label for a node in a run: "…" while pending, "超时" for a failed probe, the
// milliseconds with "ms" otherwise; and its colour (green below 100, yellow below 300, orange from
// 300, red for a time-out).
struct SpeedLabel {
    QString text;
    QColor colour;
};
SpeedLabel speedTestLabel(bool finished, std::optional<int> ms);

// Shows the speed test (SpeedTestController): every result in its own row as it comes, the list
// in its sorted order once all are in, and connects a tapped node.
class SpeedTestDialog final : public DialogFrame {
    Q_OBJECT

public:
    using OnConnect = std::function<void(ServerNodePtr)>;
    using Probe = SpeedTestController::Probe;
    using Fetch = SpeedTestController::Fetch;

    explicit SpeedTestDialog(OnConnect onConnect, Probe probe = {}, Fetch fetch = {}, QWidget* parent = nullptr);
    ~SpeedTestDialog() override;

    static constexpr int workers = SpeedTestController::workers;

    void run();
    bool loading() const;
    bool running() const;
    const ServerNodeList& nodes() const;
    // The label of each entry, in the order shown.
    QStringList labels() const;
    int finishedCount() const;
    QString bodyText() const;

    SpeedTestController* controller() const { return controller_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void showState();
    void showList();
    void showResult(int index);
    void showAllResults();
    void retranslate();
    void choose(ServerNodePtr node);
    void fillRow(SpeedTestRow* row, int index) const;
    SpeedLabel labelOf(int index) const;

    OnConnect onConnect_;
    SpeedTestController* controller_;
    TextButton* retest_;
    StyledLabel* hint_;
    ProgressBar* progress_;
    StyledLabel* body_;
    QScrollArea* scroll_ = nullptr;
    // Rows only for the entries in view, in the order of the controller's list.
    kit::RecyclingRows* rows_ = nullptr;
};

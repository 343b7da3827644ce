#pragma once

#include "engine/server_node.h"
#include "ui/widgets/dialog_frame.h"

#include <functional>
#include <memory>
#include <optional>

class ProgressBar;
class QVBoxLayout;
class StyledLabel;
class TextButton;

// The speed test's label for a node in a run: "…" while pending, "超时" for a failed probe, the
// milliseconds with "ms" otherwise; and its colour (green below 100, yellow below 300, orange from
// 300, red for a time-out).
struct SpeedLabel {
    QString text;
    QColor colour;
};
SpeedLabel speedTestLabel(bool finished, std::optional<int> ms);

// Measures the direct TCP connect time to every node of the subscription with six probes at a
// time, shows the results as they come, sorts by them when all are in, and connects a tapped node.
// The probes hold a shared state of their own, so closing the dialog mid-run leaves them nothing
// to touch.
class SpeedTestDialog final : public DialogFrame {
    Q_OBJECT

public:
    using OnConnect = std::function<void(ServerNodePtr)>;
    // Probes one node; none: LatencyTestService.
    using Probe = std::function<QCoro::Task<std::optional<int>>(ServerNodePtr)>;

    explicit SpeedTestDialog(OnConnect onConnect, Probe probe = {}, QWidget* parent = nullptr);
    ~SpeedTestDialog() override;

    static constexpr int workers = 6;

    void run();
    bool loading() const;
    bool running() const;
    const ServerNodeList& nodes() const;
    // The label of each row, in the order shown.
    QStringList labels() const;
    int finishedCount() const;
    QString bodyText() const;

    struct State;

protected:
    void changeEvent(QEvent* event) override;

private:
    void load();
    void rebuild();
    void retranslate();
    void choose(ServerNodePtr node);

    OnConnect onConnect_;
    std::shared_ptr<State> state_;
    TextButton* retest_;
    StyledLabel* hint_;
    ProgressBar* progress_;
    StyledLabel* body_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
};

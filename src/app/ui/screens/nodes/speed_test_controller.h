#pragma once

#include "engine/server_node.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The speed test without its widgets: fetches the node list, probes every node with six probes at
// a time, records each result by the node's place in the list, and sorts the list once all are in.
// The probes hold a shared state of their own, so a controller that goes mid-run leaves them
// nothing to touch; they take no further node.
class SpeedTestController final : public QObject {
    Q_OBJECT

public:
    // Probes one node; none: LatencyTestService.
    using Probe = std::function<QCoro::Task<std::optional<int>>(ServerNodePtr)>;
    // Gives the node list; none: the subscription service's cached list.
    using Fetch = std::function<QCoro::Task<ServerNodeList>()>;

    explicit SpeedTestController(Probe probe = {}, Fetch fetch = {}, QObject* parent = nullptr);
    ~SpeedTestController() override;

    static constexpr int workers = 6;

    // Fetches the list and starts the first run.
    void load();
    // One run over the whole list; nothing while one runs or when the list is empty.
    void run();

    bool loading() const;
    bool running() const;
    bool fetchFailed() const;
    const ServerNodeList& nodes() const;
    bool isFinished(int index) const;
    std::optional<int> result(int index) const;
    int finishedCount() const;

    struct State;

signals:
    // The flags or the progress changed.
    void changed();
    // The list was replaced or put in a new order: every row is new.
    void listChanged();
    // A run started: every row is pending again.
    void resultsCleared();
    // The probe of the node at `index` ended.
    void resultChanged(int index);

private:
    std::shared_ptr<State> state_;
};

/*
 * Fetches a node list, probes its entries through a small pool of coroutine workers and then sorts
 * them by latency. Control goes from load() through loadAll() to run(), whose runAll() starts the
 * workers, awaits them and puts the list in its new order. The coroutines share one State by
 * shared_ptr, so it outlives a controller deleted in mid-run. After a suspension they check that
 * the owner is still there before they emit through it. run() does nothing until a load has filled
 * the list.
 */
#include "ui/screens/nodes/speed_test_controller.h"

#include "core/call_result.h"
#include "engine/latency_test_service.h"
#include "engine/subscription_service.h"

#include <QCoroTask>
#include <QPointer>

#include <algorithm>
#include <deque>

// What the probes share with the controller; the controller clears `owner` when it goes.
struct SpeedTestController::State {
    Probe probe;
    Fetch fetch;
    ServerNodeList nodes;
    // By place in `nodes`, which keeps its order during a run.
    std::vector<std::optional<int>> results;
    // Tells a pending entry from one whose probe gave no latency, since `results` holds nullopt
    // for both.
    std::vector<bool> finished;
    int finishedCount = 0;
    // Places in `nodes` that no worker has taken yet.
    std::deque<int> queue;
    bool loading = true;
    bool running = false;
    bool fetchFailed = false;
    QPointer<SpeedTestController> owner;

    bool disposed() const { return owner.isNull(); }
};

namespace {

using State = SpeedTestController::State;

QString logTag()
{
    return QStringLiteral("[SpeedTest]");
}

// Takes places from the shared queue until it is empty or the controller is gone. No co_await lies
// between the test for empty and the pop, so workers interleaved on one thread cannot take the
// same place.
QCoro::Task<> worker(std::shared_ptr<State> state)
{
    while (!state->queue.empty() && !state->disposed()) {
        const int index = state->queue.front();
        state->queue.pop_front();
        ServerNodePtr node = state->nodes[index];
        const CallResult<std::optional<int>> probed = co_await settle(logTag(), state->probe(node));
        // A failed probe and one that found no latency both end as nullopt, and the entry still
        // counts as finished.
        const std::optional<int> ms = probed ? *probed : std::nullopt;
        node->setLatency(ms);
        if (state->disposed())
            co_return;
        state->results[index] = ms;
        state->finished[index] = true;
        ++state->finishedCount;
        emit state->owner->resultChanged(index);
        // A slot of resultChanged may delete the controller, so the owner is looked at again
        // before the second signal.
        if (state->owner)
            emit state->owner->changed();
    }
}

QCoro::Task<> runAll(std::shared_ptr<State> state)
{
    std::vector<QCoro::Task<>> running;
    for (int i = 0; i < SpeedTestController::workers; ++i)
        running.push_back(worker(state));
    // QCoro tasks start when they are created, so the workers already overlap; awaiting them in
    // turn just waits for the slowest. With fewer nodes than workers, the surplus ones find the
    // queue empty and end at once.
    for (QCoro::Task<>& task : running)
        co_await std::move(task);
    if (state->disposed())
        co_return;
    state->running = false;
    // Sorted once, when every result is in.
    std::vector<int> order(state->nodes.size());
    for (int i = 0; i < int(order.size()); ++i)
        order[i] = i;
    // A node without a latency sorts last: latencies 120, none and 45 at places 0, 1 and 2 give
    // the order 2, 0, 1. The stable sort keeps equal latencies in their former order.
    const auto key = [&](int i) { return state->nodes[i]->latency().value_or(999999); };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
    ServerNodeList nodes;
    nodes.reserve(state->nodes.size());
    std::vector<std::optional<int>> results(order.size());
    std::vector<bool> finished(order.size());
    // The three lists move by the same order, so that one index still means one node in all of
    // them.
    for (int i = 0; i < int(order.size()); ++i) {
        nodes << state->nodes[order[i]];
        results[i] = state->results[order[i]];
        finished[i] = state->finished[order[i]];
    }
    state->nodes = std::move(nodes);
    state->results = std::move(results);
    state->finished = std::move(finished);
    emit state->owner->listChanged();
    if (state->owner)
        emit state->owner->changed();
}

QCoro::Task<> loadAll(std::shared_ptr<State> state)
{
    CallResult<ServerNodeList> fetched = co_await settle(logTag(), state->fetch());
    if (state->disposed())
        co_return;
    if (!fetched) {
        state->loading = false;
        state->fetchFailed = true;
        emit state->owner->changed();
        co_return;
    }
    // The test's own records: latencies written here reach no other screen.
    ServerNodeList own;
    own.reserve(fetched->size());
    for (const ServerNodePtr& n : *fetched)
        own << std::make_shared<ServerNode>(*n);
    state->nodes = std::move(own);
    state->results.assign(state->nodes.size(), std::nullopt);
    state->finished.assign(state->nodes.size(), false);
    state->finishedCount = 0;
    state->loading = false;
    emit state->owner->listChanged();
    if (state->owner)
        emit state->owner->changed();
    // The first run starts by itself, after the slots have seen the new list and if they left the
    // controller alive.
    if (state->owner && !state->nodes.isEmpty())
        state->owner->run();
}

} // namespace

SpeedTestController::SpeedTestController(Probe probe, Fetch fetch, QObject* parent)
    : QObject(parent)
    , state_(std::make_shared<State>())
{
    if (!probe) {
        auto tester = std::make_shared<LatencyTestService>();
        // The lambda shares ownership of the tester, which so lives as long as a copy of the probe
        // does.
        probe = [tester](ServerNodePtr node) { return tester->testLatency(std::move(node)); };
    }
    if (!fetch) {
        fetch = []() -> QCoro::Task<ServerNodeList> {
            // A local of the coroutine: it stays in the frame until the fetch has ended.
            SubscriptionService service;
            co_return co_await service.fetchNodes();
        };
    }
    state_->probe = std::move(probe);
    state_->fetch = std::move(fetch);
    state_->owner = this;
}

SpeedTestController::~SpeedTestController()
{
    state_->owner = nullptr;
}

void SpeedTestController::load()
{
    QCoro::connect(loadAll(state_), this, [] {});
}

void SpeedTestController::run()
{
    State& s = *state_;
    if (s.running || s.nodes.isEmpty())
        return;
    s.running = true;
    // Reset before the signals go out, so that slots reading the results find every entry pending.
    s.results.assign(s.nodes.size(), std::nullopt);
    s.finished.assign(s.nodes.size(), false);
    s.finishedCount = 0;
    s.queue.clear();
    for (int i = 0; i < s.nodes.size(); ++i)
        s.queue.push_back(i);
    emit resultsCleared();
    emit changed();
    QCoro::connect(runAll(state_), this, [] {});
}

bool SpeedTestController::loading() const
{
    return state_->loading;
}
bool SpeedTestController::running() const
{
    return state_->running;
}
bool SpeedTestController::fetchFailed() const
{
    return state_->fetchFailed;
}
const ServerNodeList& SpeedTestController::nodes() const
{
    return state_->nodes;
}
int SpeedTestController::finishedCount() const
{
    return state_->finishedCount;
}

// A place outside the list reads as not finished, which result() matches with nullopt.
bool SpeedTestController::isFinished(int index) const
{
    return index >= 0 && index < int(state_->finished.size()) && state_->finished[index];
}

std::optional<int> SpeedTestController::result(int index) const
{
    if (index < 0 || index >= int(state_->results.size()))
        return std::nullopt;
    return state_->results[index];
}

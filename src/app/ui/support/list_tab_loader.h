#pragma once

#include "core/call_result.h"
#include "panel/page_result.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

// The loads of a screen's record lists, without widgets: whether one is on its way, the failure
// of the latest one, and which answers came too late to be shown. Every load belongs to a slot and
// its answer is kept only while no later load of the same slot has begun: with one slot only the
// latest choice of list is filled, with a slot per list each list keeps its own newest answer.
class ListTabLoader final {
public:
    // `changed` is called after every change of loading() or error() and of what a load keeps. A
    // failed load is logged under `logTag`.
    ListTabLoader(int slotCount, std::function<void()> changed, QString logTag = QStringLiteral("[UI]"));

    bool loading() const { return running_ > 0; }
    const std::optional<QString>& error() const { return error_; }

    // Runs `fetch()` as the newest load of `slot` and hands its answer to `keep` unless a later
    // load of the slot began meanwhile; a failure becomes error() instead. `owner` holds this
    // loader: once it is gone, nothing is touched.
    template <class Fetch, class Keep>
    QCoro::Task<> load(QObject* owner, int slot, Fetch fetch, Keep keep);

    // The records of a paged answer.
    template <class T>
    static QCoro::Task<QList<T>> items(QCoro::Task<PageResult<T>> page);

private:
    void begin(int slot);
    // Gives true when the answer of the load that began at `generation` is to be kept.
    bool end(int slot, quint64 generation, std::exception_ptr failure);

    std::function<void()> changed_;
    QString logTag_;
    QList<quint64> generations_;
    int running_ = 0;
    std::optional<QString> error_;
};

template <class Fetch, class Keep>
QCoro::Task<> ListTabLoader::load(QObject* owner, int slot, Fetch fetch, Keep keep)
{
    using Answer = typename std::invoke_result_t<Fetch&>::value_type;
    const QPointer<QObject> alive(owner);
    begin(slot);
    const quint64 generation = generations_[slot];
    CallResult<Answer> answer = co_await settle(logTag_, fetch());
    if (!alive)
        co_return;
    const std::exception_ptr failure = answer ? std::exception_ptr() : answer.failure().error();
    if (end(slot, generation, failure))
        keep(std::move(*answer));
    changed_();
}

template <class T>
QCoro::Task<QList<T>> ListTabLoader::items(QCoro::Task<PageResult<T>> page)
{
    const PageResult<T> result = co_await std::move(page);
    co_return result.items();
}

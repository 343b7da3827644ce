#include "support/stuck_secure_store.h"

namespace tst {

namespace {
using State = StuckSecureStore::State;

QCoro::Task<> enter(std::shared_ptr<State> state)
{
    ++state->asked;
    if (state->mode == StuckSecureStore::Mode::fails)
        throw SecureStoreError("NoBackendAvailable",
            QStringLiteral("Object does not exist at path \u201c/org/freedesktop/secrets/collection/login\u201d"));
    if (state->mode == StuckSecureStore::Mode::hangs) {
        ++state->waiting;
        const Completion<> released = state->released;
        co_await released.wait();
        --state->waiting;
    }
}
} // namespace

StuckSecureStore::StuckSecureStore()
    : state_(std::make_shared<State>())
{
}

StuckSecureStore::~StuckSecureStore()
{
    release();
}

void StuckSecureStore::release()
{
    Completion<> released = std::exchange(state_->released, Completion<>());
    released.complete();
}

QCoro::Task<std::optional<QString>> StuckSecureStore::read(QString key)
{
    const std::shared_ptr<State> state = state_;
    co_await enter(state);
    co_return co_await state->inner.read(std::move(key));
}

QCoro::Task<> StuckSecureStore::write(QString key, QString value)
{
    const std::shared_ptr<State> state = state_;
    co_await enter(state);
    co_await state->inner.write(std::move(key), std::move(value));
}

QCoro::Task<> StuckSecureStore::remove(QString key)
{
    const std::shared_ptr<State> state = state_;
    co_await enter(state);
    co_await state->inner.remove(std::move(key));
}

} // namespace tst

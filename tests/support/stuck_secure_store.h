#pragma once

#include "core/completion.h"
#include "platform/secure_store.h"

#include <QString>

#include <memory>

namespace tst {

// An in-memory secure store that can be set to fail every operation (as a keychain without a
// backend does) or to leave every operation unanswered until released (as a keychain waiting on a
// password dialog does). Counts the operations it was asked for. An operation let go resumes from
// the event loop, on state it shares, so it may outlive the store.
class StuckSecureStore final : public SecureStore {
public:
    enum class Mode { works, fails, hangs };

    StuckSecureStore();
    // Lets go what still waits, so that no operation is left suspended.
    ~StuckSecureStore() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    void setMode(Mode mode) { state_->mode = mode; }
    // Lets every unanswered operation go on (a hung operation then does its work).
    void release();
    int asked() const { return state_->asked; }
    // Operations asked and not yet answered.
    int waiting() const { return state_->waiting; }
    MemorySecureStore& inner() { return state_->inner; }

    struct State {
        MemorySecureStore inner;
        Mode mode = Mode::works;
        Completion<> released;
        int asked = 0;
        int waiting = 0;
    };

private:
    std::shared_ptr<State> state_;
};

} // namespace tst

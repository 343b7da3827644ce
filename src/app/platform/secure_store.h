#pragma once

#include "core/errors.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// A failure of the secure store; typeName() names its kind (for log lines that carry no message).
class SecureStoreError final : public Error {
public:
    SecureStoreError(const char* kind, QString message)
        : Error(std::move(message))
        , kind_(kind)
    {
    }
    const char* typeName() const override { return kind_; }

private:
    const char* kind_;
};

// Texts kept protected for the current user (saved credentials, the sign-in token). A missing entry
// reads as none; only a store that cannot be used throws SecureStoreError.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;

    // The process-wide store, made by the composition root (main/app_root.h).
    static SecureStore& instance();
};

// The system keychain (Credential Manager on Windows, Secret Service on Linux).
class KeychainSecureStore final : public SecureStore {
public:
    explicit KeychainSecureStore(QString service);
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString service_;
};

// Another store with a time limit on each operation: a keychain that waits on a password dialog
// or on a service that never answers throws TimeoutError instead of holding its caller. While an
// operation that passed its limit is still running, every new one throws TimeoutError at once
// (the keychain serves them in turn, so they would only wait behind it).
class TimeLimitedSecureStore final : public SecureStore {
public:
    static constexpr std::chrono::milliseconds defaultLimit {4000};

    explicit TimeLimitedSecureStore(std::unique_ptr<SecureStore> inner, std::chrono::milliseconds limit = defaultLimit);
    ~TimeLimitedSecureStore() override;
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Operations that passed their limit and have not ended yet.
    int overdue() const { return state_->overdue; }

    struct State {
        int overdue = 0;
    };

private:
    std::unique_ptr<SecureStore> inner_;
    std::chrono::milliseconds limit_;
    std::shared_ptr<State> state_;
};

// Kept in memory only; for tests and for a desktop without a keychain.
class MemorySecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Tests: every following call fails with the given kind (null: works again).
    void failWith(const char* kind) { failKind_ = kind; }
    const QHash<QString, QString>& entries() const { return entries_; }

private:
    void throwIfFailing() const;
    QHash<QString, QString> entries_;
    const char* failKind_ = nullptr;
};

#pragma once

#include "platform/process_runner.h"

#include <QList>
#include <QPointer>

#include <functional>

namespace tst {

// A ChildProcess that the test drives: it writes output and ends when told.
class FakeChildProcess final : public ChildProcess {
public:
    explicit FakeChildProcess(qint64 pid)
        : pid_(pid)
    {
    }
    qint64 processId() const override { return pid_; }
    bool isRunning() const override { return running_; }
    void kill() override;

    void writeOutput(const QString& text) { emit standardOutputText(text); }
    void writeError(const QString& text) { emit standardErrorText(text); }
    void exit(int code, bool crashed = false);
    bool wasKilled() const { return killed_; }

private:
    qint64 pid_;
    bool running_ = true;
    bool killed_ = false;
};

// Records every program it is asked to run and answers with scripted results; it never starts
// anything. Without a script a run exits 0 with no output.
class RecordingProcessRunner final : public ProcessRunner {
public:
    struct Call {
        QString program;
        QStringList arguments;
        RunOptions options;
        bool longRunning = false; // start() rather than run()
        // program and arguments as one line, for readable comparisons
        QString line() const;
    };

    // What a run gives. `hang` keeps the run pending until release() (time-limit tests).
    struct Reply {
        ProcessResult result;
        bool hang = false;
    };
    using Script = std::function<Reply(const Call&)>;

    void setScript(Script script) { script_ = std::move(script); }
    // Shorthand: every run of `program` gives `result` (later calls override earlier ones).
    void reply(const QString& program, ProcessResult result);
    void hang(const QString& program);
    // Ends every hanging run with its scripted result.
    void release();

    const QList<Call>& calls() const { return calls_; }
    QStringList lines() const;
    // The children start() made, in order; owned by the callers.
    const QList<FakeChildProcess*>& children() const { return children_; }
    // The same, null once the caller has deleted a child.
    const QList<QPointer<FakeChildProcess>>& childHandles() const { return handles_; }

    QCoro::Task<ProcessResult> run(QString program, QStringList arguments, RunOptions options = {}) override;
    QCoro::Task<std::unique_ptr<ChildProcess>> start(
        QString program, QStringList arguments, RunOptions options = {}) override;

private:
    Reply answer(const Call& call) const;

    Script script_;
    QHash<QString, Reply> replies_;
    QList<Call> calls_;
    QList<FakeChildProcess*> children_;
    QList<QPointer<FakeChildProcess>> handles_;
    class Gate;
    std::shared_ptr<Gate> gate_;
};

// A successful run with the given output.
ProcessResult exited(int code, const QString& out = {}, const QString& err = {});
// A program that could not be started.
ProcessResult notStarted(const QString& why = QStringLiteral("No such file or directory"));

} // namespace tst

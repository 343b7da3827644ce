#pragma once

#include "core/errors.h"

#include <QCoroTask>
#include <QObject>
#include <QProcessEnvironment>
#include <QStringList>

#include <memory>
#include <optional>

// How a child program is started.
struct RunOptions {
    // The whole environment of the child; none: the program's own.
    std::optional<QProcessEnvironment> environment;
    // The child's current folder; empty: the program's own.
    QString workingFolder;
};

// What a finished run gave. Both streams are decoded as UTF-8.
struct ProcessResult {
    // False when the program could not be started at all (missing, not executable); then
    // errorText says why and the other fields are empty.
    bool started = false;
    int exitCode = -1;
    // The child ended by a signal or a crash rather than by exiting.
    bool crashed = false;
    QString standardOutput;
    QString standardError;
    QString errorText;

    bool succeeded() const { return started && !crashed && exitCode == 0; }
};

// The program could not be started; the message says why.
class ProcessStartError final : public Error {
public:
    explicit ProcessStartError(QString message)
        : Error(std::move(message))
    {
    }
    const char* typeName() const override { return "ProcessException"; }
};

// A started child that runs on its own. Output arrives in pieces as it is written (each stream
// decoded on its own, so a character split across two reads is kept whole). Destroying the
// object kills a child that still runs.
class ChildProcess : public QObject {
    Q_OBJECT
public:
    ~ChildProcess() override = default;
    virtual qint64 processId() const = 0;
    virtual bool isRunning() const = 0;
    // What tells this child apart from a later process given the same id (processmarks); none
    // for a child that is no process of this system.
    virtual std::optional<QString> startMark() const { return std::nullopt; }
    // Ends the child at once (SIGKILL / TerminateProcess); finished follows.
    virtual void kill() = 0;

signals:
    void standardOutputText(const QString& text);
    void standardErrorText(const QString& text);
    // Emitted once, after the last output piece.
    void finished(int exitCode, bool crashed);
};

// Starts other programs. The program is started directly, never through cmd or sh, so nothing
// in an argument (%, &, ^, quotes, $) is interpreted.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // Starts the program and waits for its end. Never throws: a program that cannot be started
    // gives started == false. A caller that stops waiting (a time limit) leaves the child running
    // to its end.
    virtual QCoro::Task<ProcessResult> run(QString program, QStringList arguments, RunOptions options = {}) = 0;

    // Starts a long-running child; throws ProcessStartError when it cannot be started.
    virtual QCoro::Task<std::unique_ptr<ChildProcess>> start(
        QString program, QStringList arguments, RunOptions options = {})
        = 0;

    // A command line split into words as QProcess::splitCommand does (double quotes group words,
    // three double quotes stand for one literal quote), then run: the first word is the program.
    // An empty line gives started == false.
    QCoro::Task<ProcessResult> runCommandLine(QString commandLine, RunOptions options = {});

    // The process-wide runner, made by the composition root (main/app_root.h).
    static ProcessRunner& instance();
    // The QProcess runner.
    static std::unique_ptr<ProcessRunner> createSystem();
};

// The real runner over QProcess.
class QProcessRunner final : public ProcessRunner {
public:
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments, RunOptions options = {}) override;
    QCoro::Task<std::unique_ptr<ChildProcess>> start(
        QString program, QStringList arguments, RunOptions options = {}) override;
};

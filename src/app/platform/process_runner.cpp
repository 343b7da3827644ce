#include "platform/process_runner.h"

#include "core/service_slot.h"
#include "platform/process_marks.h"

#include <QMetaMethod>

#include <QCoroSignal>
#include <QPointer>
#include <QProcess>
#include <QStringDecoder>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
// Fires once when the process has either failed to start or finished.
class ProcessEnd final : public QObject {
    Q_OBJECT
public:
    explicit ProcessEnd(QProcess* process)
    {
        connect(process, &QProcess::started, this, [this] { started = true; });
        connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart && !started)
                end(false);
        });
        connect(process, &QProcess::finished, this, [this] { end(true); });
    }

    bool started = false;
    bool ended = false;
    bool failedToStart = false;

signals:
    void done();

private:
    void end(bool normal)
    {
        if (ended)
            return;
        ended = true;
        failedToStart = !normal;
        emit done();
    }
};

// Fires once when the process has started or failed to start.
class ProcessStart final : public QObject {
    Q_OBJECT
public:
    explicit ProcessStart(QProcess* process)
    {
        connect(process, &QProcess::started, this, [this] { settle(true); });
        connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                settle(false);
        });
    }

    bool settled = false;
    bool ok = false;

signals:
    void done();

private:
    void settle(bool started)
    {
        if (settled)
            return;
        settled = true;
        ok = started;
        emit done();
    }
};

QProcess* newProcess(const RunOptions& options)
{
    auto* process = new QProcess;
    if (options.environment)
        process->setProcessEnvironment(*options.environment);
    if (!options.workingFolder.isEmpty())
        process->setWorkingDirectory(options.workingFolder);
    // Children never read from us; an open stdin can make a console program wait for input.
    process->setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    // A console program started from the window program would otherwise flash a console window.
    process->setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NO_WINDOW; });
#endif
    return process;
}

// Deletes a QProcess without ever blocking: a running one is killed and deleted once it ends.
void disposeProcess(QProcess* process)
{
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    process->disconnect();
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}

class QProcessChild final : public ChildProcess {
public:
    explicit QProcessChild(QProcess* process)
        : process_(process)
    {
        connect(process_, &QProcess::readyReadStandardOutput, this, [this] { flushOutput(); });
        connect(process_, &QProcess::readyReadStandardError, this, [this] { flushError(); });
        connect(process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
            emitText(outDecoder_, process_->readAllStandardOutput(), true);
            emitText(errDecoder_, process_->readAllStandardError(), false);
            emit finished(code, status == QProcess::CrashExit);
        });
    }

    ~QProcessChild() override
    {
        process_->disconnect(this);
        disposeProcess(process_);
    }

    qint64 processId() const override { return process_->processId(); }
    bool isRunning() const override { return process_->state() != QProcess::NotRunning; }
    std::optional<QString> startMark() const override
    {
        return isRunning() ? processmarks::startMark(process_->processId()) : std::nullopt;
    }
    void kill() override
    {
        if (isRunning())
            process_->kill();
    }

protected:
    // Output that arrives before anyone listens stays in the process buffer; it is handed out as
    // soon as a receiver connects, so a caller connecting right after start() misses nothing.
    void connectNotify(const QMetaMethod& signal) override
    {
        if (signal == QMetaMethod::fromSignal(&ChildProcess::standardOutputText))
            QMetaObject::invokeMethod(
                this, [this] { flushOutput(); }, Qt::QueuedConnection);
        else if (signal == QMetaMethod::fromSignal(&ChildProcess::standardErrorText))
            QMetaObject::invokeMethod(
                this, [this] { flushError(); }, Qt::QueuedConnection);
    }

private:
    void flushOutput()
    {
        if (isSignalConnected(QMetaMethod::fromSignal(&ChildProcess::standardOutputText)))
            emitText(outDecoder_, process_->readAllStandardOutput(), true);
    }
    void flushError()
    {
        if (isSignalConnected(QMetaMethod::fromSignal(&ChildProcess::standardErrorText)))
            emitText(errDecoder_, process_->readAllStandardError(), false);
    }

    void emitText(QStringDecoder& decoder, const QByteArray& bytes, bool out)
    {
        if (bytes.isEmpty())
            return;
        const QString text = decoder(bytes);
        if (text.isEmpty())
            return;
        if (out)
            emit standardOutputText(text);
        else
            emit standardErrorText(text);
    }

    QProcess* process_;
    QStringDecoder outDecoder_ {QStringDecoder::Utf8};
    QStringDecoder errDecoder_ {QStringDecoder::Utf8};
};
} // namespace

ProcessRunner& ProcessRunner::instance()
{
    return ServiceSlot<ProcessRunner>::get("ProcessRunner");
}

std::unique_ptr<ProcessRunner> ProcessRunner::createSystem()
{
    return std::make_unique<QProcessRunner>();
}

QCoro::Task<ProcessResult> ProcessRunner::runCommandLine(QString commandLine, RunOptions options)
{
    QStringList words = QProcess::splitCommand(commandLine);
    if (words.isEmpty()) {
        ProcessResult result;
        result.errorText = QStringLiteral("empty command line");
        co_return result;
    }
    const QString program = words.takeFirst();
    co_return co_await run(program, words, std::move(options));
}

QCoro::Task<ProcessResult> QProcessRunner::run(QString program, QStringList arguments, RunOptions options)
{
    QProcess* process = newProcess(options);
    auto end = std::make_unique<ProcessEnd>(process);
    process->start(program, arguments);
    if (!end->ended)
        co_await qCoro(end.get(), &ProcessEnd::done);

    ProcessResult result;
    if (end->failedToStart) {
        result.errorText = process->errorString();
        process->deleteLater();
        co_return result;
    }
    result.started = true;
    result.exitCode = process->exitCode();
    result.crashed = process->exitStatus() == QProcess::CrashExit;
    result.standardOutput = QString::fromUtf8(process->readAllStandardOutput());
    result.standardError = QString::fromUtf8(process->readAllStandardError());
    if (result.crashed)
        result.errorText = process->errorString();
    process->deleteLater();
    co_return result;
}

QCoro::Task<std::unique_ptr<ChildProcess>> QProcessRunner::start(
    QString program, QStringList arguments, RunOptions options)
{
    QProcess* process = newProcess(options);
    auto child = std::make_unique<QProcessChild>(process);
    auto start = std::make_unique<ProcessStart>(process);
    process->start(program, arguments);
    if (!start->settled)
        co_await qCoro(start.get(), &ProcessStart::done);
    if (!start->ok)
        throw ProcessStartError(program + QStringLiteral(": ") + process->errorString());
    co_return child;
}

#include "process_runner.moc"

// Compiled here rather than with the rest of the library's moc output, so that the host executable
// can link this file alone.
#include "moc_process_runner.cpp"

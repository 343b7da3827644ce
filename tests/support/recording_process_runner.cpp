#include "support/recording_process_runner.h"

#include <QCoroSignal>

namespace tst {

class RecordingProcessRunner::Gate final : public QObject {
    Q_OBJECT
public:
    bool open = false;
signals:
    void opened();
};

void FakeChildProcess::kill()
{
    if (!running_)
        return;
    killed_ = true;
    exit(-1, true);
}

void FakeChildProcess::exit(int code, bool crashed)
{
    if (!running_)
        return;
    running_ = false;
    emit finished(code, crashed);
}

QString RecordingProcessRunner::Call::line() const
{
    QStringList words {program};
    words += arguments;
    return words.join(u' ');
}

void RecordingProcessRunner::reply(const QString& program, ProcessResult result)
{
    replies_[program] = {result, false};
}

void RecordingProcessRunner::hang(const QString& program)
{
    replies_[program].hang = true;
    replies_[program].result = exited(0);
}

void RecordingProcessRunner::release()
{
    if (!gate_)
        return;
    gate_->open = true;
    emit gate_->opened();
    gate_.reset();
}

QStringList RecordingProcessRunner::lines() const
{
    QStringList out;
    for (const Call& c : calls_)
        out << c.line();
    return out;
}

RecordingProcessRunner::Reply RecordingProcessRunner::answer(const Call& call) const
{
    if (script_)
        return script_(call);
    auto it = replies_.constFind(call.program);
    if (it != replies_.constEnd())
        return *it;
    return {exited(0), false};
}

QCoro::Task<ProcessResult> RecordingProcessRunner::run(QString program, QStringList arguments, RunOptions options)
{
    Call call {program, arguments, options, false};
    calls_ << call;
    const Reply reply = answer(call);
    if (reply.hang) {
        if (!gate_)
            gate_ = std::make_shared<Gate>();
        std::shared_ptr<Gate> gate = gate_;
        if (!gate->open)
            co_await qCoro(gate.get(), &Gate::opened);
    }
    co_return reply.result;
}

QCoro::Task<std::unique_ptr<ChildProcess>> RecordingProcessRunner::start(
    QString program, QStringList arguments, RunOptions options)
{
    Call call {program, arguments, options, true};
    calls_ << call;
    const Reply reply = answer(call);
    if (!reply.result.started)
        throw ProcessStartError(program + QStringLiteral(": ") + reply.result.errorText);
    auto child = std::make_unique<FakeChildProcess>(10000 + children_.size());
    children_ << child.get();
    handles_ << child.get();
    co_return child;
}

ProcessResult exited(int code, const QString& out, const QString& err)
{
    ProcessResult r;
    r.started = true;
    r.exitCode = code;
    r.standardOutput = out;
    r.standardError = err;
    return r;
}

ProcessResult notStarted(const QString& why)
{
    ProcessResult r;
    r.errorText = why;
    return r;
}

} // namespace tst

#include "recording_process_runner.moc"

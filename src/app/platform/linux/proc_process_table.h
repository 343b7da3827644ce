#pragma once

#include "platform/process_table.h"

#include <QList>

#include <functional>

// The process table from /proc: the processes of the current user (real uid), matched by the
// base name of their executable (or their command name when the executable cannot be read),
// with a trailing ".exe" of the asked name ignored. Ending is SIGKILL.
class ProcProcessTable final : public ProcessTable {
public:
    struct Entry {
        qint64 pid = 0;
        qint64 parentPid = 0;
        QString name; // base name of the executable, else the command name
        QString executable; // absolute path; empty when unreadable (a zombie, another user's)
    };

    // Tests narrow the table to processes they own; none: every process of the user.
    using Scope = std::function<bool(const Entry&)>;
    explicit ProcProcessTable(Scope scope = {})
        : scope_(std::move(scope))
    {
    }

    QCoro::Task<bool> isImageRunning(QString imageName) override;
    QCoro::Task<ProcessResult> killImage(QString imageName, bool tree = false) override;
    QCoro::Task<> killUnderFolders(QStringList processNames, QStringList folders) override;

    // The processes of the current user, without this process.
    QList<Entry> entries() const;

private:
    // The processes of the current user; with names, only those that may match one of them.
    QList<Entry> collect(const QStringList& names) const;

    Scope scope_;
};

#pragma once

#include <QList>
#include <QString>

// What this program has set going that outlives it when it is killed: the cores it started (id
// and start mark), the system-proxy server it pointed the system at, and whether a TUN supervisor
// may still run. Kept in (support)/run-record.json and written through a temporary file and a
// rename at every change, so that the next start can undo what a crash or kill left behind.
// Every call reads and writes the file of the application-support folder at that moment.
namespace runrecord {

inline constexpr const char* fileName = "run-record.json";

struct Core {
    qint64 pid = 0;
    QString mark;
    QString program;
    bool operator==(const Core&) const = default;
};

struct Contents {
    QList<Core> cores;
    // "127.0.0.1:<port>" while the system proxy points at a core of ours; empty otherwise.
    QString systemProxy;
    bool supervisor = false;

    bool empty() const { return cores.isEmpty() && systemProxy.isEmpty() && !supervisor; }
};

QString path();
// An unreadable or missing file reads as empty.
Contents read();

// Each returns false (and logs) when the file cannot be written.
bool addCore(const Core& core);
bool removeCore(qint64 pid);
bool setSystemProxy(const QString& server);
bool setSupervisor(bool mayRun);
// Removes the file.
bool clear();

} // namespace runrecord

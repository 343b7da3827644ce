#include "platform/linux/proc_process_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {
// The kernel keeps the first 15 bytes of a command name.
constexpr int commandNameLength = 15;

QString bareName(const QString& imageName)
{
    if (imageName.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        return imageName.chopped(4);
    return imageName;
}

bool nameMatches(const ProcProcessTable::Entry& entry, const QString& name)
{
    if (name.isEmpty())
        return false;
    if (!entry.executable.isEmpty())
        return QFileInfo(entry.executable).fileName() == name;
    return entry.name == name.left(commandNameLength);
}

// "Uid:\t0\t0\t0\t0" and "PPid:\t1" from /proc/<pid>/status.
bool readStatus(const QString& dir, qint64& realUid, qint64& parentPid)
{
    QFile file(dir + QStringLiteral("/status"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool haveUid = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.simplified();
        if (line.startsWith("Uid:")) {
            const QList<QByteArray> parts = line.mid(4).trimmed().split(' ');
            realUid = parts.value(0).toLongLong(&haveUid);
        } else if (line.startsWith("PPid:")) {
            parentPid = line.mid(5).trimmed().toLongLong();
        }
    }
    return haveUid;
}

QString underFolder(const QString& folder)
{
    // /proc names the executable by its real path, so the folder is resolved the same way.
    const QString real = QFileInfo(folder).canonicalFilePath();
    QString prefix = real.isEmpty() ? QDir::cleanPath(folder) : real;
    if (!prefix.endsWith(u'/'))
        prefix += u'/';
    return prefix;
}

int killAll(const QList<qint64>& pids)
{
    int ended = 0;
    for (qint64 pid : pids)
        if (::kill(pid_t(pid), SIGKILL) == 0)
            ++ended;
    return ended;
}
} // namespace

QList<ProcProcessTable::Entry> ProcProcessTable::entries() const
{
    QList<Entry> out;
    const qint64 self = ::getpid();
    const qint64 uid = ::getuid();
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : pids) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        if (!numeric || pid == self)
            continue;
        const QString dir = QStringLiteral("/proc/") + name;
        qint64 owner = -1;
        Entry entry;
        entry.pid = pid;
        if (!readStatus(dir, owner, entry.parentPid) || owner != uid)
            continue;
        entry.executable = QFile::symLinkTarget(dir + QStringLiteral("/exe"));
        if (entry.executable.endsWith(QStringLiteral(" (deleted)")))
            entry.executable.chop(10);
        if (!entry.executable.isEmpty()) {
            entry.name = QFileInfo(entry.executable).fileName();
        } else {
            QFile comm(dir + QStringLiteral("/comm"));
            if (comm.open(QIODevice::ReadOnly))
                entry.name = QString::fromUtf8(comm.readAll().trimmed());
        }
        if (scope_ && !scope_(entry))
            continue;
        out << entry;
    }
    return out;
}

QCoro::Task<bool> ProcProcessTable::isImageRunning(QString imageName)
{
    const QString name = bareName(imageName);
    for (const Entry& entry : entries())
        if (nameMatches(entry, name))
            co_return true;
    co_return false;
}

QCoro::Task<ProcessResult> ProcProcessTable::killImage(QString imageName, bool tree)
{
    const QString name = bareName(imageName);
    const QList<Entry> all = entries();
    QList<qint64> targets;
    QSet<qint64> chosen;
    for (const Entry& entry : all)
        if (nameMatches(entry, name)) {
            targets << entry.pid;
            chosen.insert(entry.pid);
        }
    if (tree) {
        // Children listed after their parents are picked up in one pass; repeat until none is new.
        bool grew = true;
        while (grew) {
            grew = false;
            for (const Entry& entry : all)
                if (!chosen.contains(entry.pid) && chosen.contains(entry.parentPid)) {
                    targets << entry.pid;
                    chosen.insert(entry.pid);
                    grew = true;
                }
        }
    }
    ProcessResult result;
    result.started = true;
    result.exitCode = killAll(targets) > 0 ? 0 : 128;
    co_return result;
}

QCoro::Task<> ProcProcessTable::killUnderFolders(QStringList processNames, QStringList folders)
{
    QStringList prefixes;
    for (const QString& folder : folders)
        if (!folder.isEmpty())
            prefixes << underFolder(folder);
    QList<qint64> targets;
    for (const Entry& entry : entries()) {
        if (entry.executable.isEmpty())
            continue;
        bool named = false;
        for (const QString& name : processNames)
            named = named || nameMatches(entry, bareName(name));
        if (!named)
            continue;
        for (const QString& prefix : prefixes)
            if (entry.executable.startsWith(prefix)) {
                targets << entry.pid;
                break;
            }
    }
    killAll(targets);
    co_return;
}

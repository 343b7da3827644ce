#include "platform/linux/proc_process_table.h"

#include "platform/linux/proc_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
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

// The names in /proc, read without a stat of each (QDir's filters stat every entry).
QList<QByteArray> processFolders()
{
    QList<QByteArray> out;
    DIR* dir = ::opendir("/proc");
    if (!dir)
        return out;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9')
            out << QByteArray(entry->d_name);
    ::closedir(dir);
    return out;
}

using linuxproc::readProcFile;

// "Uid:\t0\t0\t0\t0" and "PPid:\t1" from /proc/<pid>/status.
bool readStatus(const QByteArray& dir, qint64& realUid, qint64& parentPid)
{
    const QByteArray text = readProcFile(dir + "/status");
    if (text.isEmpty())
        return false;
    bool haveUid = false;
    for (const QByteArray& raw : text.split('\n')) {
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

// The target of /proc/<pid>/exe; empty when it cannot be read (a zombie, another user's).
QString readExecutable(const QByteArray& dir)
{
    char target[4096];
    const ssize_t n = ::readlink((dir + "/exe").constData(), target, sizeof target);
    if (n <= 0 || n >= ssize_t(sizeof target))
        return {};
    return QString::fromUtf8(target, qsizetype(n));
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
    return collect({});
}

QList<ProcProcessTable::Entry> ProcProcessTable::collect(const QStringList& names) const
{
    QList<Entry> out;
    const qint64 self = ::getpid();
    const qint64 uid = ::getuid();
    for (const QByteArray& name : processFolders()) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        if (!numeric || pid == self)
            continue;
        const QByteArray dir = "/proc/" + name;
        Entry entry;
        entry.pid = pid;
        // The name first (one system call for most processes), so that a search by name reads
        // the status only of the processes it may match.
        entry.executable = readExecutable(dir);
        if (entry.executable.endsWith(QStringLiteral(" (deleted)")))
            entry.executable.chop(10);
        if (!entry.executable.isEmpty())
            entry.name = QFileInfo(entry.executable).fileName();
        else
            entry.name = QString::fromUtf8(readProcFile(dir + "/comm").trimmed());
        if (!names.isEmpty()
            && std::none_of(names.begin(), names.end(), [&](const QString& n) { return nameMatches(entry, n); }))
            continue;
        qint64 owner = -1;
        if (!readStatus(dir, owner, entry.parentPid) || owner != uid)
            continue;
        if (scope_ && !scope_(entry))
            continue;
        out << entry;
    }
    return out;
}

QCoro::Task<bool> ProcProcessTable::isImageRunning(QString imageName)
{
    const QString name = bareName(imageName);
    for (const Entry& entry : collect({name}))
        if (nameMatches(entry, name))
            co_return true;
    co_return false;
}

QCoro::Task<ProcessResult> ProcProcessTable::killImage(QString imageName, bool tree)
{
    const QString name = bareName(imageName);
    // The tree needs every process, to find the children.
    const QList<Entry> all = tree ? entries() : collect({name});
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
    QStringList names;
    for (const QString& name : processNames)
        names << bareName(name);
    QList<qint64> targets;
    for (const Entry& entry : collect(names)) {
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

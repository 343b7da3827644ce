#include "platform/atomic_file.h"

#include "core/errors.h"
#include "core/log.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

AtomicFile::AtomicFile(const QString& path, QFileDevice::Permissions mode)
    : path_(path)
    , file_(path)
{
    // Writing in place when no temporary file can be made would cut the old file short.
    file_.setDirectWriteFallback(false);
    if (!file_.open(QIODevice::WriteOnly)) {
        fail(file_.errorString());
        return;
    }
#ifdef Q_OS_WIN
    Q_UNUSED(mode)
#else
    // Before the first byte: a named temporary file never holds content under looser rights.
    if (!file_.setPermissions(mode))
        fail(file_.errorString());
#endif
}

AtomicFile::~AtomicFile()
{
    if (!committed_)
        file_.cancelWriting();
}

bool AtomicFile::fail(const QString& reason)
{
    if (!failure_.isEmpty())
        return false;
    failure_ = (reason.isEmpty() ? QStringLiteral("Unknown error") : reason) + QStringLiteral(" on writing ")
        + QDir::toNativeSeparators(path_);
    applog::line(u"[Save]", failure_);
    file_.cancelWriting();
    return false;
}

bool AtomicFile::write(QByteArrayView bytes)
{
    if (!failure_.isEmpty() || committed_)
        return false;
    if (bytes.isEmpty())
        return true;
    if (file_.write(bytes.data(), bytes.size()) != bytes.size() || file_.error() != QFileDevice::NoError)
        return fail(file_.errorString());
    return true;
}

bool AtomicFile::commit()
{
    if (!failure_.isEmpty() || committed_)
        return committed_;
    // Qt 6.4's commit() renames the temporary file over the old one even when its buffered bytes
    // never reached the disk (ENOSPC on the final flush): every byte is written and checked here.
    if (!file_.flush() || file_.error() != QFileDevice::NoError)
        return fail(file_.errorString());
#ifndef Q_OS_WIN
    // Some file systems report a full disk or an I/O error only when the data are synced.
    if (::fsync(file_.handle()) != 0)
        return fail(qt_error_string(errno));
#endif
    if (!file_.commit())
        return fail(file_.errorString());
    committed_ = true;
    return true;
}

bool AtomicFile::save(const QString& path, QByteArrayView bytes, QFileDevice::Permissions mode)
{
    AtomicFile file(path, mode);
    return file.write(bytes) && file.commit();
}

void AtomicFile::saveOrThrow(const QString& path, QByteArrayView bytes, QFileDevice::Permissions mode)
{
    AtomicFile file(path, mode);
    if (!file.write(bytes) || !file.commit())
        throw PlainException(file.failure());
}

QString AtomicFile::copied(const QString& from, const QString& to)
{
    QFile source(from);
    const auto unreadable = [&] {
        const QString failure = source.errorString() + QStringLiteral(" on reading ") + QDir::toNativeSeparators(from);
        applog::line(u"[Save]", failure);
        return failure;
    };
    if (!source.open(QIODevice::ReadOnly))
        return unreadable();
    constexpr QFileDevice::Permissions ownerRights
        = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    AtomicFile target(to, (source.permissions() & ownerRights) | ownerOnly);
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 16);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
            return unreadable();
        if (!target.write(chunk))
            return target.failure();
    }
    return target.commit() ? QString() : target.failure();
}

bool AtomicFile::copy(const QString& from, const QString& to)
{
    return copied(from, to).isEmpty();
}

void AtomicFile::copyOrThrow(const QString& from, const QString& to)
{
    if (const QString failure = copied(from, to); !failure.isEmpty())
        throw PlainException(failure);
}

#pragma once

#include <QByteArrayView>
#include <QFileDevice>
#include <QSaveFile>
#include <QString>

// Replaces a file whole, or not at all: the bytes go to a temporary file beside it, which is
// flushed, checked for a write error, synced to the disk and only then renamed over the file. On
// any failure (a full disk among them, whatever QSaveFile::commit says of it) the old file stays
// byte for byte, the temporary file goes, and the reason is logged and given to the caller.
// The file gets the mode the caller gives (POSIX; Windows keeps the profile's rights).
class AtomicFile final {
public:
    // Data files of the program: read and written by their owner only.
    static constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

    AtomicFile(const QString& path, QFileDevice::Permissions mode);
    // Discards what was written unless it was committed.
    ~AtomicFile();
    Q_DISABLE_COPY_MOVE(AtomicFile)

    // Adds bytes to the new content; false once anything has failed.
    bool write(QByteArrayView bytes);
    // Puts the new content in place; false (and logged) when it is not there, the old file whole.
    bool commit();
    // Why the save failed: the system's reason and the path, e.g.
    // "No space left on device on writing /home/u/.local/share/…/bin/config.json"; empty while
    // nothing has failed.
    const QString& failure() const { return failure_; }

    // The whole content at once: true when the file holds `bytes`.
    static bool save(const QString& path, QByteArrayView bytes, QFileDevice::Permissions mode);
    // The same, failing with PlainException(failure()).
    static void saveOrThrow(const QString& path, QByteArrayView bytes, QFileDevice::Permissions mode);

    // Copies `from` over `to` the same way. The copy has the owner's rights of the source (a
    // program keeps its execute right) and none for anyone else. A source that cannot be read
    // fails as "<reason> on reading <from>".
    static bool copy(const QString& from, const QString& to);
    static void copyOrThrow(const QString& from, const QString& to);

private:
    bool fail(const QString& reason);
    // The copy's failure, empty when it succeeded.
    static QString copied(const QString& from, const QString& to);

    QString path_;
    QSaveFile file_;
    QString failure_;
    bool committed_ = false;
};

#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace tst {

// A folder on which writes fail for want of room, for the saves that must keep the old file.
// As root (as CI runs) it is a small tmpfs of its own, filled to the last block by fill(); any
// other user gets a plain temporary folder in which fill() sets the process's file-size limit to
// zero, so that writes fail with EFBIG instead. Either way the fault comes from the kernel. The
// mount goes with the object, also when a test fails half-way.
class FullDisk {
public:
    explicit FullDisk(qint64 bytes = 64 * 1024);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Empty when the folder is usable; else why not.
    const QString& failure() const { return failure_; }
    QString path() const { return dir_.path(); }
    // A real full file system (tmpfs), not the file-size limit.
    bool realDisk() const { return mounted_; }
    // What a failed write gives as its reason.
    QString expectedReason() const;

    // From now on no file in the folder can grow; false when that could not be arranged.
    bool fill();
    // Gives the room back.
    void drain();

private:
    QTemporaryDir dir_;
    QString failure_;
    bool mounted_ = false;
    bool limited_ = false;
    struct rlimit savedLimit_ { };
};

} // namespace tst

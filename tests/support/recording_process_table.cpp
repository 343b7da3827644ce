#include "support/recording_process_table.h"

#include "support/recording_process_runner.h"

namespace tst {

QCoro::Task<bool> RecordingProcessTable::isImageRunning(QString imageName)
{
    record(QStringLiteral("isImageRunning ") + imageName);
    co_return running_.contains(imageName);
}

QCoro::Task<ProcessResult> RecordingProcessTable::killImage(QString imageName, bool tree)
{
    record(QStringLiteral("killImage ") + imageName + (tree ? QStringLiteral(" tree") : QString()));
    const bool was = running_.remove(imageName);
    co_return exited(was ? 0 : 128);
}

QCoro::Task<> RecordingProcessTable::killUnderFolders(QStringList processNames, QStringList folders)
{
    record(QStringLiteral("killUnderFolders ") + processNames.join(u',') + QStringLiteral(" in ") + folders.join(u'|'));
    if (failUnderFolders_)
        throw ProcessStartError(QStringLiteral("powershell: The system cannot find the file specified."));
    co_return;
}

} // namespace tst

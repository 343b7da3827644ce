#pragma once

#include "platform/process_table.h"
#include "support/call_log.h"

#include <QSet>

namespace tst {

// Records what it is asked to end or look for; ends nothing. The processes it "runs" are the
// image names given to setRunning.
class RecordingProcessTable final : public ProcessTable {
public:
    QCoro::Task<bool> isImageRunning(QString imageName) override;
    QCoro::Task<ProcessResult> killImage(QString imageName, bool tree = false) override;
    QCoro::Task<> killUnderFolders(QStringList processNames, QStringList folders) override;

    void setRunning(const QStringList& imageNames) { running_ = QSet<QString>(imageNames.begin(), imageNames.end()); }
    // killUnderFolders throws ProcessStartError, as when powershell cannot be started.
    void failKillUnderFolders(bool fail) { failUnderFolders_ = fail; }

    // "killImage sing-box.exe", "killImage xray.exe tree", "killUnderFolders xray,sing-box in A|B",
    // "isImageRunning sing-box.exe".
    const QStringList& calls() const { return log_.calls(); }
    void setJournal(QStringList* journal) { log_.setJournal(journal); }

private:
    void record(const QString& call) { log_.record(call); }

    QSet<QString> running_;
    bool failUnderFolders_ = false;
    CallLog log_ {QStringLiteral("processes")};
};

} // namespace tst

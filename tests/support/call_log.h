#pragma once

#include <QString>
#include <QStringList>

namespace tst {

// The calls a fake was given, by name and in order. Each also goes, under the fake's prefix
// ("tray.listen"), to a journal the test may share among fakes to see the order across them.
class CallLog {
public:
    explicit CallLog(QString prefix);

    void record(const QString& call);
    const QStringList& calls() const { return calls_; }
    void setJournal(QStringList* journal) { journal_ = journal; }

private:
    QString prefix_;
    QStringList calls_;
    QStringList* journal_ = nullptr;
};

} // namespace tst

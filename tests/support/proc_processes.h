#pragma once

#include <QList>
#include <QString>

namespace tst {

// Whether the process runs: a zombie still has its /proc entry, its state letter tells.
bool alive(qint64 pid);

// The running processes whose command line holds the text as one argument.
QList<qint64> processesWithArgument(const QString& argument);

} // namespace tst

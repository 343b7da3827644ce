#pragma once

#include <QCoroTask>
#include <QString>

// The connection error log "velor.log" in the application-support folder: one redacted,
// time-stamped line per failure. Nothing in the program reads it back.

// Appends "[<local time>] <redacted text>" and a line break; never fails.
QCoro::Task<> logConnectError(QString text);

namespace connectionlog {

// The text with ids, bearer tokens, secret parameters and keys, subscription tokens in paths and
// secret JSON members replaced by placeholders, line breaks turned into blanks.
QString redact(const QString& text);

QString path();

} // namespace connectionlog

#pragma once

#include "engine/connect_outcome.h"

#include <QString>

// A failed connect in the person's words: what failed and, where there is one, what to do.
namespace connectfailure {

QString reason(const ConnectOutcome& outcome);
// Empty when there is nothing the person can do about it.
QString hint(const ConnectOutcome& outcome);
// The reason and the hint as one text, for a message.
QString message(const ConnectOutcome& outcome);

// The connect did not finish within its time limit.
QString timeoutReason();
QString timeoutHint();
QString timeoutMessage();

} // namespace connectfailure

#pragma once

#include <QString>

#include <optional>

// Telling one process apart from a later one that the system gave the same id.
namespace processmarks {

// A text that stays the same for the whole life of the process and differs for any other process
// that has or had the same id (the start time, with the boot on Linux); none when no process of
// the current user has that id.
std::optional<QString> startMark(qint64 pid);

// Force-ends the process when it is still the one whose start gave `mark`; a later process with
// the same id, or another user's, is left alone. True when it was ended.
bool endIfStartedAt(qint64 pid, const QString& mark);

} // namespace processmarks

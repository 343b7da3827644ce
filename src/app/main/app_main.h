#pragma once

#include "main/app_root.h"

#include <memory>

class StartupServices;
struct QuorviHostApi;

namespace appmain {

// The body of the app library's entry: checks the host interface, builds the composition root
// over the host's facilities (destroyed when the event loop ends, before the QApplication goes)
// and starts start-up. Gives 0 when start-up has begun; 1 when the host interface is unusable or
// a step that start-up cannot do without failed before the event loop runs (everything made is
// destroyed again, so the host can end at once and release its single-instance lock).
int run(const QuorviHostApi* host);
// The same with the steps of `services` (null: the program's own).
int run(const QuorviHostApi* host, std::unique_ptr<StartupServices> services);

// Whether the host interface carries everything the app needs.
bool isUsable(const QuorviHostApi* host);

// The host's facilities as what the composition root is given (the interface must be usable).
AppRoot::Provided hostFacilities(const QuorviHostApi* host);

} // namespace appmain

#pragma once

#include "main/app_root.h"

struct QuorviHostApi;

namespace appmain {

// The body of the app library's entry: checks the host interface, builds the composition root
// over the host's facilities (destroyed when the event loop ends, before the QApplication goes)
// and starts start-up. Gives 0 when start-up has begun, 1 when the host interface is unusable.
int run(const QuorviHostApi* host);

// Whether the host interface carries everything the app needs.
bool isUsable(const QuorviHostApi* host);

// The host's facilities as what the composition root is given (the interface must be usable).
AppRoot::Provided hostFacilities(const QuorviHostApi* host);

} // namespace appmain

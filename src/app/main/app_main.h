#pragma once

struct QuorviHostApi;

namespace appmain {

// The body of the app library's entry: checks the host interface, installs the host's
// facilities as the process-wide ones and starts start-up on the event loop. Gives 0 when
// start-up has begun, 1 when the host interface is unusable.
int run(const QuorviHostApi* host);

// Whether the host interface carries everything the app needs.
bool isUsable(const QuorviHostApi* host);

// Makes the host's facilities the process-wide ones (SecureStore::instance() and the others);
// false, changing nothing, when the interface is unusable.
bool installFacilities(const QuorviHostApi* host);

} // namespace appmain

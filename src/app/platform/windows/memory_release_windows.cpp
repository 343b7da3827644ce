#include "platform/memory_release.h"

namespace platform {

// The Windows heap decommits free pages itself, and mapped font files are not private memory.
void releaseUnusedMemory() { }

} // namespace platform

#pragma once

namespace tst {

// A loopback TCP port that is free now, below the system's range of ephemeral ports (so that no
// outgoing connection of another program takes it meanwhile). The three ports after it are the
// caller's too (an engine takes its base port and the next). Each call gives a different port, and
// no other test process, of this checkout or another, is given the same one: ports come from a
// block of 20000-32000 that this process holds for as long as it runs.
int localPort();

} // namespace tst

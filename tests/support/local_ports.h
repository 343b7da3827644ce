#pragma once

namespace tst {

// A loopback TCP port that is free now, below the system's range of ephemeral ports (so that no
// outgoing connection of another program takes it meanwhile), from a random place in 20000-32000
// so that tests running side by side rarely meet. Each call gives a different port.
int localPort();

} // namespace tst

#pragma once

class QTcpServer;

namespace tst {

// A loopback TCP port that is free now, below the system's range of ephemeral ports (so that no
// outgoing connection of another program takes it meanwhile). The three ports after it are the
// caller's too (an engine takes its base port and the next). Each call gives a different port, and
// no other test process, of this checkout or another, is given the same one: ports come from a
// block of 20000-32000 that this process holds for as long as it runs.
int localPort();

// Answers every SOCKS5 greeting without authentication on `server` as a core's SOCKS inbound does
// (version 5, no authentication), and nothing more.
void answerSocksGreetings(QTcpServer* server);

// Whether a loopback connect to `port` goes through within 200 ms (a server that has started).
bool accepts(int port);

} // namespace tst

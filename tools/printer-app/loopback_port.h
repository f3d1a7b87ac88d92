// Loopback ports for those who start a server of the printer application
// and wait for it: the tests and the benchmark.
#pragma once

namespace dravlin::printer_app {

// A loopback port nobody listens on now; 0 when none could be had.
int free_port();

// Whether a server accepts connections on the loopback port `port`.
bool listening(int port);

}  // namespace dravlin::printer_app

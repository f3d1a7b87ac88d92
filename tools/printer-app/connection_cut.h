// Cutting a printer's TCP connection from outside the write that waits on
// it: PAPPL's socket device writes with no time limit and retries when
// interrupted, so a job cancelled while its printer reads nothing would
// wait for the printer. Shutting the connection down makes that write
// fail at once.
#pragma once

#include <sys/socket.h>

#include <vector>

namespace dravlin::printer_app {

// The addresses a socket:// device URI names (its host's, at its port);
// none for other schemes or a host that cannot be looked up.
std::vector<sockaddr_storage> device_peers(const char* uri);

// Shuts down the one TCP connection of this process to any of `peers`
// that has bytes waiting to be sent. False, cutting nothing, when there is
// none or more than one (two printers at one address, both waiting).
bool cut_waiting_connection(const std::vector<sockaddr_storage>& peers);

}  // namespace dravlin::printer_app

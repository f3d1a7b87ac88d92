// A socket:// printer's TCP connection, which PAPPL's device keeps to
// itself, found among the process's descriptors by its peer: how much of
// what was written to it the printer has acknowledged (a write returns
// once the kernel holds the bytes; a connection reset drops those not yet
// acknowledged), and its shutdown from outside a write that waits on it
// (PAPPL's socket writes have no time limit and retry when interrupted,
// so a job cancelled while its printer reads nothing would wait for the
// printer).
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace dravlin::printer_app {

// The descriptor of the one TCP connection to any of `peers` to which
// exactly `written` bytes were written (those acknowledged and those
// waiting); -1 when there is none or more than one.
int find_device_socket(const std::vector<sockaddr_storage>& peers, uint64_t written);

// The bytes written to the connection `fd` that its peer acknowledged,
// also after the connection was reset.
std::optional<uint64_t> acknowledged_bytes(int fd);

// Shuts down the one TCP connection of this process to any of `peers`
// that has bytes waiting to be sent. False, cutting nothing, when there is
// none or more than one (two printers at one address, both waiting).
bool cut_waiting_connection(const std::vector<sockaddr_storage>& peers);

}  // namespace dravlin::printer_app

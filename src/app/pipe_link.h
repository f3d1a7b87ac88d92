// The two short-lived threads of a connection: reading the peer's first
// message, and refusing a connection whose first message asked for nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravlin {

// How long a connected peer may take to send its first message: a peer
// that holds the pipe in silence is dropped and the next attempt begins.
constexpr int kFirstMessageWaitMs = 5000;

// Reads the peer's first message from g_hPipe into an 8192-byte buffer,
// waiting at most kFirstMessageWaitMs, and sets g_bRender to 1 when it is a
// start request (at least 28 bytes, the first 14 units "RenderJobStart"),
// else to 0. A failed or timed-out read, an empty message and one longer
// than the buffer leave g_bRender as it is. lpvParam
// is the same handle as g_hPipe. Always 1.
uint32_t InstanceThread(void* lpvParam);

// Writes the 50 bytes of "this message is not valid", waits until the peer
// has read them or is gone (platform::kFlushLimitMs at most), disconnects and
// closes g_hPipe (left null).
// lpvParam is the same handle as g_hPipe. Always 1.
uint32_t WriteThread(void* lpvParam);

// True when the first `len` bytes of a message make a start request.
bool is_start_request(const void* message, size_t len);

}  // namespace dravlin

// A message pipe served to one local peer at a time: an AF_UNIX
// SOCK_SEQPACKET socket in the abstract namespace, addressed by the pipe
// name in UTF-8. Every write is one message; every read returns one message
// or, when the message is longer than the buffer, its next part and the news
// that more is pending. Waits are blocking and have no time-out.
#pragma once

#include <cstddef>

namespace dravlin::platform {

// One pipe instance. Created by pipe_create, released by pipe_close.
struct MessagePipe;

enum class PipeRead {
    Message,   // the whole (rest of the) message is in the buffer
    MoreData,  // the buffer is full and the message goes on
    Failed,    // the read failed or the peer is gone
};

// Creates an instance listening under `name` (UTF-16, NUL-terminated).
// Returns null when the name cannot be taken.
MessagePipe* pipe_create(const char16_t* name);

// Waits without a time limit for a peer. A connection that came before the
// call is accepted. An instance serves one peer: others that connect while it
// is being taken are refused and may try again. Peers running under another
// account than this process's own or root are closed at once and do not end
// the wait. Returns false when the wait fails.
bool pipe_wait_for_client(MessagePipe* pipe);

// Reads one message, or the next part of a message longer than `capacity`.
PipeRead pipe_read(MessagePipe* pipe, void* buffer, size_t capacity, size_t* bytes_read);

// Writes `len` bytes as one message. Returns false, with *bytes_written 0,
// when the peer is gone; never raises a signal.
bool pipe_write(MessagePipe* pipe, const void* data, size_t len, size_t* bytes_written);

// Waits until the peer has read everything written, or is gone.
void pipe_flush(MessagePipe* pipe);

// Ends the connection; what the peer wrote and was not read is discarded.
void pipe_disconnect(MessagePipe* pipe);

// Closes the instance and frees it. Null is allowed.
void pipe_close(MessagePipe* pipe);

// The socket address bytes for a pipe name: a leading NUL, then the UTF-8
// name. Shared with peers that connect to the pipe.
size_t pipe_address(const char16_t* name, void* sockaddr_un_out);

}  // namespace dravlin::platform

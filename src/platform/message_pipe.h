// A message pipe served to one local peer at a time: an AF_UNIX
// SOCK_SEQPACKET socket in the abstract namespace, addressed by the pipe
// name in UTF-8. The name is held by one listening socket for as long as the
// pipe is served; each accepted connection is one pipe instance. Every write
// is one message; every read returns one message or, when the message is
// longer than the buffer, its next part and the news that more is pending.
// Waits are blocking; reads may be given a time limit.
#pragma once

#include <cstddef>

#include <sys/socket.h>

namespace dravlin::platform {

// The served name: one listening socket. Made by pipe_listen, released by
// pipe_listener_close.
struct PipeListener;

// One pipe instance: a connection to one peer. Made by pipe_accept,
// released by pipe_close.
struct MessagePipe;

enum class PipeRead {
    Message,   // the whole (rest of the) message is in the buffer
    MoreData,  // the buffer is full and the message goes on
    Failed,    // the read failed or the peer is gone
};

// Listens under `name` (UTF-16, NUL-terminated). A listening socket for that
// name handed over by the process that started this one (descriptor 3 with
// LISTEN_FDS and LISTEN_PID set for this process, the socket-activation
// convention) is served instead of binding the name; the variables are then
// removed from the environment. Null when the name cannot be taken.
PipeListener* pipe_listen(const char16_t* name);

// Waits without a time limit for the next peer and makes it an instance. A
// peer that connected before the call is taken; peers that come while an
// instance is served wait for the next call. Peers running under another
// account than this process's own or root are closed at once and do not end
// the wait. Null when the wait fails.
MessagePipe* pipe_accept(PipeListener* listener);

// Takes no more peers: those that connect from now on are refused, while
// the name stays held until pipe_listener_close.
void pipe_listener_stop(PipeListener* listener);

// Stops listening and frees the listener; the name is free again. Null is
// allowed.
void pipe_listener_close(PipeListener* listener);

// recvmsg on the message socket `fd` that first looks for a while without
// waiting: a peer that answers at once (a message acknowledged as soon as
// it is read) is heard without the sleep and wake-up of a blocking read.
// Then it reads as recvmsg does, with the socket's receive time-out.
ssize_t receive_soon(int fd, msghdr* msg, int flags);

// Reads one message, or the next part of a message longer than `capacity`.
// A read that waits longer than the instance's read limit fails.
PipeRead pipe_read(MessagePipe* pipe, void* buffer, size_t capacity, size_t* bytes_read);

// Writes `len` bytes as one message. Returns false, with *bytes_written 0,
// when the peer is gone; never raises a signal.
bool pipe_write(MessagePipe* pipe, const void* data, size_t len, size_t* bytes_written);

// True once a write or a read has found the peer's end closed: nothing the
// instance sends can reach the peer any more.
bool pipe_peer_gone(const MessagePipe* pipe);

// How long each read may wait from now on; 0 for no limit.
void pipe_set_read_limit(MessagePipe* pipe, int milliseconds);

// Waits until the peer has read everything written, or is gone, or
// `limit_ms` has passed (a peer that never reads holds no one for ever). The system tells of a peer that is gone, but not
// of a message read: that is looked at after 1 ms, then at intervals that
// double up to 64 ms.
constexpr int kFlushLimitMs = 5000;
void pipe_flush(MessagePipe* pipe, int limit_ms = kFlushLimitMs);

// Ends the connection; what the peer wrote and was not read is discarded.
void pipe_disconnect(MessagePipe* pipe);

// Closes the instance and frees it. Null is allowed.
void pipe_close(MessagePipe* pipe);

// The socket address bytes for a pipe name: a leading NUL, then the UTF-8
// name. Shared with peers that connect to the pipe.
size_t pipe_address(const char16_t* name, void* sockaddr_un_out);

}  // namespace dravlin::platform

// A peer for the program's pipe: connects, asks for rendering, receives the
// print stream and acknowledges every data message. It keeps every message
// with its boundaries or hands each to a callback, and can misbehave on
// request. Unlike the program it
// never waits without a limit.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace dravlin::peer {

// UTF-16LE bytes of an ASCII text, without terminator.
std::string wire_text(const std::string& ascii);

struct PeerOptions {
    std::string pipe_name;                       // UTF-8, e.g. "xps7pipe"
    std::optional<std::string> first_message;    // bytes; nullopt: close without writing
    int connect_timeout_ms = 10000;              // retried while the name is missing
    // Retrying stops early when this says no (for instance: the program
    // that was to serve the pipe has ended).
    std::function<bool()> keep_trying;
    // The server the peer takes a stream from: a process of this process's
    // own account or of root and, when set, exactly the process `server_pid`.
    // Any other is refused before anything is written to it.
    std::optional<pid_t> server_pid;
    int receive_timeout_ms = 60000;              // for each message; 0: none
    std::string ack = wire_text("ReceiveDataOK");  // the usual acknowledgement
    std::map<size_t, std::string> replies;       // reply to data message N instead of `ack`
    std::optional<size_t> close_after;           // close after receiving this many messages
    bool silent = false;                         // never reply; wait until the time-out
    // Called for every message received (index from 0) before it is answered.
    std::function<void(size_t, const std::string&)> on_message;
    // false: messages go to on_message only and PeerResult::messages stays
    // empty, so that a long stream is not held in memory.
    bool keep_messages = true;
};

// The process serving a pipe, as the system tells it to the peer.
struct ServerIdentity {
    pid_t pid = 0;
    uid_t uid = 0;
};

struct PeerResult {
    bool connected = false;
    bool refused_server = false;  // the server was not trusted; nothing was exchanged
    ServerIdentity server;        // who served the connection
    bool finished = false;    // the last message was "RenderJobFinish"
    bool broken = false;      // the program's end closed
    bool timed_out = false;   // a wait ran out
    std::vector<std::string> messages;  // everything received, in order (when kept)

    // The print stream: every message but a closing "RenderJobFinish";
    // empty when the messages were not kept.
    std::string stream() const;
};

// Connects to the pipe and plays the conversation to its end.
PeerResult run_peer(const PeerOptions& options);

// Connects within the time-out; -1 when the pipe never appeared (or
// `keep_trying` said no first).
int connect_pipe(const std::string& pipe_name, int timeout_ms,
                 const std::function<bool()>& keep_trying = {});

// Who serves the connection `fd`: the process that made its listening
// socket listen. False when the system cannot tell.
bool server_identity(int fd, ServerIdentity* identity);

// True when `identity` is of this process's own account or root and, when
// `server_pid` is set, is that process.
bool server_trusted(const ServerIdentity& identity, std::optional<pid_t> server_pid);

}  // namespace dravlin::peer

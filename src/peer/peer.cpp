#include "peer/peer.h"

#include "platform/message_pipe.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <sys/time.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace dravlin::peer {

std::string wire_text(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string PeerResult::stream() const {
    std::string s;
    const size_t n = finished && !messages.empty() ? messages.size() - 1 : messages.size();
    for (size_t i = 0; i < n; ++i) s += messages[i];
    return s;
}

int connect_pipe(const std::string& pipe_name, int timeout_ms,
                 const std::function<bool()>& keep_trying) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const size_t n = pipe_name.size() < sizeof(addr.sun_path) - 1 ? pipe_name.size()
                                                                    : sizeof(addr.sun_path) - 1;
    std::memcpy(addr.sun_path + 1, pipe_name.data(), n);
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        const int on = 1;
        if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) == 0 &&
            connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0) {
            return fd;
        }
        close(fd);
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        if (keep_trying && !keep_trying()) return -1;
        // The program listens a few milliseconds after it starts: a short
        // wait between tries (a tenth of its start) lets the job begin as
        // soon as it does.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

bool server_identity(int fd, ServerIdentity* identity) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred)) return false;
    identity->pid = cred.pid;
    identity->uid = cred.uid;
    return true;
}

bool server_trusted(const ServerIdentity& identity, std::optional<pid_t> server_pid) {
    const bool account = identity.uid == 0 || identity.uid == getuid() || identity.uid == geteuid();
    return account && (!server_pid || identity.pid == *server_pid);
}

// Each message is waited for `timeout_ms` at the most (none when 0 or
// less); a read that waits longer fails with EAGAIN.
static void set_receive_timeout(int fd, int timeout_ms) {
    if (timeout_ms <= 0) return;
    const timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

// Takes the next message. With SO_PASSCRED on, every message (an empty one
// too) carries the sender's credentials and the end of the pipe carries none;
// -1 for the end of the pipe or a failed read, -2 when none came in time.
static ssize_t receive_message(int fd, std::string& buffer) {
    iovec iov{buffer.data(), buffer.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    ssize_t n;
    do {
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
        n = platform::receive_soon(fd, &msg, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return -2;
    if (n == 0 && CMSG_FIRSTHDR(&msg) == nullptr) return -1;
    return n;
}

PeerResult run_peer(const PeerOptions& options) {
    PeerResult result;
    const int fd = connect_pipe(options.pipe_name, options.connect_timeout_ms, options.keep_trying);
    if (fd < 0) return result;
    result.connected = true;
    if (!server_identity(fd, &result.server) || !server_trusted(result.server, options.server_pid)) {
        close(fd);
        result.refused_server = true;
        return result;
    }
    if (!options.first_message) {
        close(fd);
        result.broken = true;
        return result;
    }
    set_receive_timeout(fd, options.receive_timeout_ms);
    send(fd, options.first_message->data(), options.first_message->size(), MSG_NOSIGNAL);
    const std::string finish = wire_text("RenderJobFinish");
    std::string buffer(1 << 20, '\0');
    size_t data_index = 0;
    size_t received = 0;
    for (;;) {
        if (options.close_after && received >= *options.close_after) break;
        const ssize_t n = receive_message(fd, buffer);
        if (n == -2) {
            result.timed_out = true;
            break;
        }
        if (n < 0) {
            result.broken = true;
            break;
        }
        const std::string message(buffer.data(), static_cast<size_t>(n));
        const size_t index = received++;
        if (options.keep_messages) result.messages.push_back(message);
        if (options.on_message) options.on_message(index, message);
        if (message == finish) {
            result.finished = true;
            break;
        }
        if (options.silent) continue;
        const auto custom = options.replies.find(data_index);
        const std::string& reply = custom != options.replies.end() ? custom->second : options.ack;
        ++data_index;
        // A send that fails (the program refused us and went) leaves the end
        // of the pipe to the next read.
        send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
    close(fd);
    return result;
}

}  // namespace dravlin::peer

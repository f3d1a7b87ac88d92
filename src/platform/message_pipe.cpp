#include "platform/message_pipe.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <linux/sockios.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/text.h"

namespace dravlin::platform {

namespace {

// How long a read looks for a message before it waits for one.
constexpr std::chrono::microseconds kLookWithoutWaiting{50};

}  // namespace

struct PipeListener {
    int fd = -1;
};

// A message is taken off the queue in one read: what does not fit the
// caller's buffer lands in the pipe's own, from which the next reads take
// it. Its size is beyond the largest message a sender can queue without
// privileges (its send buffer, 208 KiB at most on Linux by default).
constexpr size_t kRestCapacity = size_t{256} << 10;

struct MessagePipe {
    int conn = -1;
    std::unique_ptr<char[]> rest;  // the part of the last message past the caller's buffer
    size_t rest_at = 0;            // where its next part starts
    size_t pending = 0;            // bytes of it not read yet
    bool gone = false;             // the peer's end was found closed
};

size_t pipe_address(const char16_t* name, void* out) {
    auto* addr = static_cast<sockaddr_un*>(out);
    std::memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    const std::string utf8 = utf16_to_utf8(name);
    const size_t n = utf8.size() < sizeof(addr->sun_path) - 1 ? utf8.size() : sizeof(addr->sun_path) - 1;
    std::memcpy(addr->sun_path + 1, utf8.data(), n);
    return offsetof(sockaddr_un, sun_path) + 1 + n;
}

// The descriptor that socket activation hands over.
constexpr int kInheritedListener = 3;

static bool environment_number_is(const char* variable, long wanted) {
    const char* text = getenv(variable);
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    errno = 0;
    const long value = strtol(text, &end, 10);
    return errno == 0 && *end == '\0' && value == wanted;
}

static int socket_option(int fd, int option) {
    int value = -1;
    socklen_t len = sizeof(value);
    return getsockopt(fd, SOL_SOCKET, option, &value, &len) == 0 ? value : -1;
}

// Descriptor 3 when the process that started this one handed it over for
// this process (LISTEN_PID), one socket (LISTEN_FDS), and it is a message
// socket bound under `name`; else -1. A handed-over descriptor that is not
// that socket is closed, so that nothing started later inherits it.
static int inherited_listener(const char16_t* name) {
    if (!environment_number_is("LISTEN_PID", static_cast<long>(getpid())) ||
        !environment_number_is("LISTEN_FDS", 1)) {
        return -1;
    }
    unsetenv("LISTEN_PID");
    unsetenv("LISTEN_FDS");
    unsetenv("LISTEN_FDNAMES");
    const int fd = kInheritedListener;
    sockaddr_un wanted;
    const size_t wanted_len = pipe_address(name, &wanted);
    sockaddr_un bound;
    socklen_t bound_len = sizeof(bound);
    const bool usable =
        socket_option(fd, SO_DOMAIN) == AF_UNIX && socket_option(fd, SO_TYPE) == SOCK_SEQPACKET &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &bound_len) == 0 &&
        bound_len == wanted_len && std::memcmp(&bound, &wanted, wanted_len) == 0 &&
        fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
    if (!usable) {
        close(fd);
        return -1;
    }
    return fd;
}

static int bind_name(const char16_t* name) {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un addr;
    const size_t len = pipe_address(name, &addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), static_cast<socklen_t>(len)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

PipeListener* pipe_listen(const char16_t* name) {
    int fd = inherited_listener(name);
    if (fd < 0) fd = bind_name(name);
    if (fd < 0) return nullptr;
    // listen() also makes this process the one that peers see as the
    // server (SO_PEERCRED), a handed-over socket included. The queue holds
    // one peer; further peers wait in connect() until it is taken.
    if (listen(fd, 0) != 0) {
        close(fd);
        return nullptr;
    }
    return new PipeListener{fd};
}

void pipe_listener_stop(PipeListener* listener) {
    if (listener != nullptr) shutdown(listener->fd, SHUT_RDWR);
}

void pipe_listener_close(PipeListener* listener) {
    if (listener == nullptr) return;
    close(listener->fd);
    delete listener;
}

static bool peer_allowed(int fd) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == 0 || cred.uid == getuid() || cred.uid == geteuid();
}

MessagePipe* pipe_accept(PipeListener* listener) {
    if (listener == nullptr) return nullptr;
    for (;;) {
        const int fd = accept4(listener->fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // A peer that gave up while queued is no failure of the wait.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return nullptr;
        }
        // A peer of another account is closed unanswered; the name stays held.
        if (!peer_allowed(fd)) {
            close(fd);
            continue;
        }
        const int on = 1;
        if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0) {
            close(fd);
            return nullptr;
        }
        auto* pipe = new MessagePipe;
        pipe->conn = fd;
        return pipe;
    }
}

PipeRead pipe_read(MessagePipe* pipe, void* buffer, size_t capacity, size_t* bytes_read) {
    *bytes_read = 0;
    if (pipe == nullptr || pipe->conn < 0) return PipeRead::Failed;
    if (pipe->pending > 0) {
        const size_t part = pipe->pending < capacity ? pipe->pending : capacity;
        std::memcpy(buffer, pipe->rest.get() + pipe->rest_at, part);
        *bytes_read = part;
        pipe->rest_at += part;
        pipe->pending -= part;
        return pipe->pending > 0 ? PipeRead::MoreData : PipeRead::Message;
    }
    if (!pipe->rest) pipe->rest.reset(new (std::nothrow) char[kRestCapacity]);
    // The connection has SO_PASSCRED on, so every message, an empty one
    // included, comes with the sender's credentials, while a peer that hung
    // up reads as 0 bytes without them.
    iovec iov[2] = {{buffer, capacity}, {pipe->rest.get(), pipe->rest ? kRestCapacity : 0}};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = 2;
    ssize_t n;
    do {
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
        n = receive_soon(pipe->conn, &msg, MSG_TRUNC);
    } while (n < 0 && errno == EINTR);
    if ((n < 0 && errno == ECONNRESET) || (n == 0 && CMSG_FIRSTHDR(&msg) == nullptr)) {
        pipe->gone = true;
        return PipeRead::Failed;
    }
    if (n < 0) return PipeRead::Failed;
    const auto total = static_cast<size_t>(n);
    if (total <= capacity) {
        *bytes_read = total;
        return PipeRead::Message;
    }
    // A message longer than both buffers has lost its end: it is refused.
    if (total - capacity > iov[1].iov_len) return PipeRead::Failed;
    *bytes_read = capacity;
    pipe->rest_at = 0;
    pipe->pending = total - capacity;
    return PipeRead::MoreData;
}

ssize_t receive_soon(int fd, msghdr* msg, int flags) {
    const auto until = std::chrono::steady_clock::now() + kLookWithoutWaiting;
    const socklen_t control = msg->msg_controllen;
    do {
        const ssize_t n = recvmsg(fd, msg, flags | MSG_DONTWAIT);
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return n;
        msg->msg_controllen = control;
        sched_yield();
    } while (std::chrono::steady_clock::now() < until);
    return recvmsg(fd, msg, flags);
}

bool pipe_write(MessagePipe* pipe, const void* data, size_t len, size_t* bytes_written) {
    *bytes_written = 0;
    if (pipe == nullptr || pipe->conn < 0) return false;
    ssize_t n;
    do {
        n = send(pipe->conn, data, len, MSG_NOSIGNAL | MSG_EOR);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) pipe->gone = true;
        return false;
    }
    *bytes_written = static_cast<size_t>(n);
    return true;
}

bool pipe_peer_gone(const MessagePipe* pipe) { return pipe != nullptr && pipe->gone; }

void pipe_set_read_limit(MessagePipe* pipe, int milliseconds) {
    if (pipe == nullptr || pipe->conn < 0 || milliseconds < 0) return;
    const timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
    setsockopt(pipe->conn, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

void pipe_flush(MessagePipe* pipe, int limit_ms) {
    if (pipe == nullptr || pipe->conn < 0) return;
    constexpr int kLongestLookMs = 64;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    // A message counts against the sender until the peer has read it, or
    // until the peer's end is closed and its queue dropped.
    for (int look_ms = 1;; look_ms = std::min(2 * look_ms, kLongestLookMs)) {
        int queued = 0;
        if (ioctl(pipe->conn, SIOCOUTQ, &queued) != 0 || queued <= 0) return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return;
        // Wakes at once when the peer goes.
        pollfd hang_up{pipe->conn, POLLRDHUP, 0};
        if (poll(&hang_up, 1, static_cast<int>(std::min<long long>(look_ms, left))) > 0 &&
            (hang_up.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
            return;
        }
    }
}

void pipe_disconnect(MessagePipe* pipe) {
    if (pipe == nullptr || pipe->conn < 0) return;
    shutdown(pipe->conn, SHUT_RDWR);
}

void pipe_close(MessagePipe* pipe) {
    if (pipe == nullptr) return;
    if (pipe->conn >= 0) close(pipe->conn);
    delete pipe;
}

}  // namespace dravlin::platform

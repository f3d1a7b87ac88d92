#include "platform/message_pipe.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <linux/sockios.h>
#include <time.h>
#include <unistd.h>

#include "platform/text.h"

namespace dravlin::platform {

struct MessagePipe {
    int listener = -1;
    int conn = -1;
    // A message longer than the caller's buffer is read part by part with
    // MSG_PEEK at an advancing peek offset; `pending` bytes of it remain.
    size_t pending = 0;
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

MessagePipe* pipe_create(const char16_t* name) {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    sockaddr_un addr;
    const size_t len = pipe_address(name, &addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), static_cast<socklen_t>(len)) != 0 ||
        listen(fd, SOMAXCONN) != 0) {
        close(fd);
        return nullptr;
    }
    auto* pipe = new MessagePipe;
    pipe->listener = fd;
    return pipe;
}

static bool peer_allowed(int fd) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == 0 || cred.uid == getuid() || cred.uid == geteuid();
}

bool pipe_wait_for_client(MessagePipe* pipe) {
    if (pipe == nullptr || pipe->listener < 0) return false;
    for (;;) {
        const int fd = accept4(pipe->listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (!peer_allowed(fd)) {
            close(fd);
            continue;
        }
        // One peer per instance: later peers find no instance to connect to.
        close(pipe->listener);
        pipe->listener = -1;
        pipe->conn = fd;
        pipe->pending = 0;
        return true;
    }
}

static ssize_t recv_retry(int fd, void* buf, size_t len, int flags) {
    ssize_t n;
    do {
        n = recv(fd, buf, len, flags);
    } while (n < 0 && errno == EINTR);
    return n;
}

// Drops the message at the head of the queue and clears the peek offset.
static void consume_message(MessagePipe* pipe) {
    char dummy;
    recv_retry(pipe->conn, &dummy, 0, MSG_TRUNC);
    pipe->pending = 0;
    int off = -1;
    setsockopt(pipe->conn, SOL_SOCKET, SO_PEEK_OFF, &off, sizeof(off));
}

PipeRead pipe_read(MessagePipe* pipe, void* buffer, size_t capacity, size_t* bytes_read) {
    *bytes_read = 0;
    if (pipe == nullptr || pipe->conn < 0) return PipeRead::Failed;
    if (pipe->pending > 0) {
        const size_t part = pipe->pending < capacity ? pipe->pending : capacity;
        const ssize_t n = recv_retry(pipe->conn, buffer, part, MSG_PEEK);
        if (n < 0 || static_cast<size_t>(n) != part) {
            consume_message(pipe);
            return PipeRead::Failed;
        }
        *bytes_read = part;
        pipe->pending -= part;
        if (pipe->pending > 0) return PipeRead::MoreData;
        consume_message(pipe);
        return PipeRead::Message;
    }
    const ssize_t total = recv_retry(pipe->conn, buffer, capacity, MSG_PEEK | MSG_TRUNC);
    if (total < 0) return PipeRead::Failed;
    if (static_cast<size_t>(total) <= capacity) {
        // A peer that closed reads as 0 bytes with nothing queued; poll tells
        // an empty message from a hang-up.
        if (total == 0) {
            pollfd p{pipe->conn, POLLIN, 0};
            if (poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) && !(p.revents & POLLIN)) {
                return PipeRead::Failed;
            }
        }
        const ssize_t n = recv_retry(pipe->conn, buffer, capacity, 0);
        if (n < 0) return PipeRead::Failed;
        *bytes_read = static_cast<size_t>(n);
        return PipeRead::Message;
    }
    int off = static_cast<int>(capacity);
    if (setsockopt(pipe->conn, SOL_SOCKET, SO_PEEK_OFF, &off, sizeof(off)) != 0) {
        consume_message(pipe);
        return PipeRead::Failed;
    }
    *bytes_read = capacity;
    pipe->pending = static_cast<size_t>(total) - capacity;
    return PipeRead::MoreData;
}

bool pipe_write(MessagePipe* pipe, const void* data, size_t len, size_t* bytes_written) {
    *bytes_written = 0;
    if (pipe == nullptr || pipe->conn < 0) return false;
    ssize_t n;
    do {
        n = send(pipe->conn, data, len, MSG_NOSIGNAL | MSG_EOR);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    *bytes_written = static_cast<size_t>(n);
    return true;
}

void pipe_flush(MessagePipe* pipe) {
    if (pipe == nullptr || pipe->conn < 0) return;
    // A message counts against the sender until the peer has read it, or
    // until the peer's end is closed and its queue dropped.
    for (;;) {
        int queued = 0;
        if (ioctl(pipe->conn, SIOCOUTQ, &queued) != 0 || queued <= 0) return;
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

void pipe_disconnect(MessagePipe* pipe) {
    if (pipe == nullptr || pipe->conn < 0) return;
    shutdown(pipe->conn, SHUT_RDWR);
}

void pipe_close(MessagePipe* pipe) {
    if (pipe == nullptr) return;
    if (pipe->conn >= 0) close(pipe->conn);
    if (pipe->listener >= 0) close(pipe->listener);
    delete pipe;
}

}  // namespace dravlin::platform

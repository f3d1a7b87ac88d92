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
    std::u16string name;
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

// A listening socket under `name` whose queue holds a single connection:
// further peers wait in connect() until it is taken, and are then refused
// (the listener is shut down first), so no peer is ever queued on an
// instance that will not serve it.
static int open_listener(const char16_t* name) {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un addr;
    const size_t len = pipe_address(name, &addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), static_cast<socklen_t>(len)) != 0 ||
        listen(fd, 0) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

MessagePipe* pipe_create(const char16_t* name) {
    const int fd = open_listener(name);
    if (fd < 0) return nullptr;
    auto* pipe = new MessagePipe;
    pipe->name = name;
    pipe->listener = fd;
    return pipe;
}

static bool peer_allowed(int fd) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == 0 || cred.uid == getuid() || cred.uid == geteuid();
}

// Takes the one queued connection and stops listening: the listener is shut
// down before the accept, so peers that arrive meanwhile are refused (their
// connect() fails and they may try again) rather than queued and dropped.
static int accept_one(int listener) {
    pollfd p{listener, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, -1);
    } while (r < 0 && errno == EINTR);
    if (r != 1) return -1;
    shutdown(listener, SHUT_RDWR);
    int fd;
    do {
        fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool pipe_wait_for_client(MessagePipe* pipe) {
    if (pipe == nullptr || pipe->conn >= 0) return false;
    for (;;) {
        if (pipe->listener < 0) {
            pipe->listener = open_listener(pipe->name.c_str());
            if (pipe->listener < 0) return false;
        }
        const int fd = accept_one(pipe->listener);
        close(pipe->listener);
        pipe->listener = -1;
        if (fd < 0) return false;
        // A peer of another account is closed unanswered, and the instance
        // listens again under the same name.
        if (!peer_allowed(fd)) {
            close(fd);
            continue;
        }
        const int on = 1;
        if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0) {
            close(fd);
            return false;
        }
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

// Drops the message at the head of the queue. A message read part by part
// has set the peek offset, which is then cleared; otherwise it is off
// already.
static void consume_message(MessagePipe* pipe, bool clear_peek_offset) {
    char dummy;
    recv_retry(pipe->conn, &dummy, 0, MSG_TRUNC);
    pipe->pending = 0;
    if (clear_peek_offset) {
        int off = -1;
        setsockopt(pipe->conn, SOL_SOCKET, SO_PEEK_OFF, &off, sizeof(off));
    }
}

// Copies the start of the head message into `buffer` without taking it off
// the queue and gives its full length. The connection has SO_PASSCRED on, so
// every queued message, an empty one included, comes with the sender's
// credentials, while a peer that hung up reads as 0 bytes without them.
static bool peek_head(int fd, void* buffer, size_t capacity, size_t* total) {
    iovec iov{buffer, capacity};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    ssize_t n;
    do {
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
        n = recvmsg(fd, &msg, MSG_PEEK | MSG_TRUNC);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    if (n == 0 && CMSG_FIRSTHDR(&msg) == nullptr) return false;
    *total = static_cast<size_t>(n);
    return true;
}

PipeRead pipe_read(MessagePipe* pipe, void* buffer, size_t capacity, size_t* bytes_read) {
    *bytes_read = 0;
    if (pipe == nullptr || pipe->conn < 0) return PipeRead::Failed;
    if (pipe->pending > 0) {
        const size_t part = pipe->pending < capacity ? pipe->pending : capacity;
        const ssize_t n = recv_retry(pipe->conn, buffer, part, MSG_PEEK);
        if (n < 0 || static_cast<size_t>(n) != part) {
            consume_message(pipe, true);
            return PipeRead::Failed;
        }
        *bytes_read = part;
        pipe->pending -= part;
        if (pipe->pending > 0) return PipeRead::MoreData;
        consume_message(pipe, true);
        return PipeRead::Message;
    }
    size_t total = 0;
    if (!peek_head(pipe->conn, buffer, capacity, &total)) return PipeRead::Failed;
    if (total <= capacity) {
        // The peek has copied the whole message.
        *bytes_read = total;
        consume_message(pipe, false);
        return PipeRead::Message;
    }
    // The rest is peeked part by part from an offset that each peek advances.
    int off = static_cast<int>(capacity);
    if (setsockopt(pipe->conn, SOL_SOCKET, SO_PEEK_OFF, &off, sizeof(off)) != 0) {
        consume_message(pipe, true);
        return PipeRead::Failed;
    }
    *bytes_read = capacity;
    pipe->pending = total - capacity;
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

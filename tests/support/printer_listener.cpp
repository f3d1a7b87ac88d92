/*
 * Plays a raw-port printer on a thread of its own. The test sets atomic wishes (listen, stall,
 * reset); serve() opens or closes the listening socket to match and hands each accepted connection
 * to serve_connection(), which reads it to its end before the next is accepted. Received bytes and
 * the count of ended connections are shared under the mutex. All waits are cut into short looks,
 * so that a changed wish or the destructor's done_ is soon noticed.
 */
#include "support/printer_listener.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "printer-app/loopback_port.h"

namespace dravlin::test {

namespace {

constexpr int kLookMs = 50;

// A listening socket on the loopback port; -1 when it cannot be had.
int listen_on(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // A small window, which a stalled connection fills at once.
    const int window = 4096;
    // Set before listen() because accepted sockets inherit the buffer size from the listening one.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A closed or failed connection also counts as readable, so the read that follows sees the end. A
// timeout gives false and lets the caller look at its flags again.
bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, kLookMs) > 0;
}

}  // namespace

// The thread starts while the object is being built; thread_ is declared last so that every member
// serve() uses exists by then.
PrinterListener::PrinterListener() : port_(printer_app::free_port()), thread_([this] { serve(); }) {}

PrinterListener::~PrinterListener() {
    done_ = true;
    thread_.join();
}

// serve() acts on the wish between connections, so this call also waits for a connection being
// served to end. A failed attempt to bind is repeated until it succeeds.
void PrinterListener::listen(bool on) {
    listening_ = on;
    while (bound_ != on) std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs / 5));
}

std::vector<std::string> PrinterListener::connections() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

size_t PrinterListener::ended() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
}

void PrinterListener::serve() {
    int listener = -1;
    while (!done_) {
        if (listening_ && listener < 0) listener = listen_on(port_);
        if (!listening_ && listener >= 0) {
            close(listener);
            listener = -1;
        }
        bound_ = listener >= 0;
        if (listener < 0 || !readable(listener)) {
            if (listener < 0) std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs));
            continue;
        }
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        {
            // The entry is added before any byte is read, so a connection that brings nothing
            // still shows up, as an empty string.
            const std::lock_guard<std::mutex> lock(mutex_);
            connections_.emplace_back();
        }
        serve_connection(fd, &listener);
    }
    if (listener >= 0) close(listener);
}

void PrinterListener::serve_connection(int fd, int* listener) {
    size_t got = 0;
    char chunk[4096];
    while (!done_) {
        // Each limit is copied once per pass: the test may change it at any time, and the
        // comparison and the subtraction below must use the same value or the difference could
        // wrap around.
        const size_t stall = stall_after_;
        stalled_ = stall != 0 && got >= stall;
        if (stalled_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs));
            continue;
        }
        const size_t reset = reset_after_;
        if (reset != 0 && got >= reset) {
            // No connection is taken from now on, not even one already
            // waiting; closing with a zero linger resets this one.
            listening_ = false;
            reset_after_ = 0;
            close(*listener);
            *listener = -1;
            bound_ = false;
            const linger now{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
            break;
        }
        if (!readable(fd)) continue;
        size_t want = sizeof chunk;
        // Reading stops exactly at the limit. With a stall after 10000 bytes the reads take at
        // most 4096, 4096 and 1808, and the next pass stalls.
        if (stall != 0) want = std::min(want, stall - got);
        if (reset != 0) want = std::min(want, reset - got);
        const ssize_t n = read(fd, chunk, want);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
        const std::lock_guard<std::mutex> lock(mutex_);
        connections_.back().append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    const std::lock_guard<std::mutex> lock(mutex_);
    ++ended_;
}

bool eventually(const std::function<bool()>& holds, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!holds()) {
        // One more look after the deadline catches a condition that became true during the last
        // sleep.
        if (std::chrono::steady_clock::now() >= deadline) return holds();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

}  // namespace dravlin::test

// A printer on a loopback TCP port as a socket:// device reaches it, for
// end-to-end tests of a printer that does not answer. It serves one
// connection at a time, as a printer's raw port does, and keeps each
// connection's bytes. The test tells it to listen or not (connections
// refused), to stop reading once a connection brought a number of bytes
// (its small receive window then fills and the sender's writes wait), and
// to reset a connection once it brought a number of bytes (and listen no
// more).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dravlin::test {

class PrinterListener {
public:
    // On a free loopback port, not listening yet.
    PrinterListener();
    ~PrinterListener();
    PrinterListener(const PrinterListener&) = delete;
    PrinterListener& operator=(const PrinterListener&) = delete;

    int port() const { return port_; }
    std::string uri() const { return "socket://127.0.0.1:" + std::to_string(port_); }

    // Whether connections are taken; returns once the change is made.
    void listen(bool on);
    // Reading stops once a connection brought `bytes` (0: never), until
    // go_on().
    void stall_after(size_t bytes) { stall_after_ = bytes; }
    void go_on() { stall_after_ = 0; }
    // Whether a connection waits, unread, since it brought the bytes
    // stall_after() names.
    bool stalled() const { return stalled_; }
    // The connection that brings `bytes` is reset, and the listener then
    // listens no more.
    void reset_after(size_t bytes) { reset_after_ = bytes; }

    // The bytes of every connection so far, and how many have ended.
    std::vector<std::string> connections() const;
    size_t ended() const;

private:
    void serve();
    // Serves the connection `fd` until it ends, or resets it and closes
    // *listener.
    void serve_connection(int fd, int* listener);

    int port_ = 0;
    std::atomic<bool> listening_{false};  // wanted
    std::atomic<bool> bound_{false};      // made
    std::atomic<size_t> stall_after_{0};
    std::atomic<bool> stalled_{false};
    std::atomic<size_t> reset_after_{0};
    std::atomic<bool> done_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> connections_;
    size_t ended_ = 0;
    std::thread thread_;
};

// Polls `holds` until it is true or `seconds` have passed; its last answer.
bool eventually(const std::function<bool()>& holds, int seconds = 120);

}  // namespace dravlin::test

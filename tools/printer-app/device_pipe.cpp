/*
 * Carries bytes from a file descriptor to a job's device: the constructor starts a thread that
 * reads the pipe into the writer, and finish() closes the writing end, joins the thread and
 * flushes the rest.
 */
#include "device_pipe.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace dravlin::printer_app {

DevicePipe::DevicePipe(pappl_job_t* job, pappl_device_t* device, std::function<void()> on_failure)
    : writer_(job, device), on_failure_(std::move(on_failure)) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    read_fd_ = fds[0];
    write_fd_ = fds[1];
    thread_ = std::thread([this] { pump(); });
}

DevicePipe::~DevicePipe() {
    finish();
    if (read_fd_ >= 0) close(read_fd_);
}

void DevicePipe::pump() {
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(read_fd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        if (failed_) continue;
        if (!writer_.write(chunk, static_cast<size_t>(n))) {
            failed_ = true;
            if (on_failure_) on_failure_();
        }
    }
}

bool DevicePipe::finish() {
    if (write_fd_ >= 0) {
        close(write_fd_);
        write_fd_ = -1;
    }
    if (thread_.joinable()) {
        thread_.join();
        // The writer has no lock, so this thread touches it only after the join; a second call
        // finds nothing to join and repeats the result.
        if (!failed_ && !writer_.flush()) failed_ = true;
    }
    return !failed_;
}

}  // namespace dravlin::printer_app

// The child writes its answer to a pipe and exits; the parent reads the
// pipe to its end (waiting in poll at most until the child's time is up),
// then reaps the child, killed first when its time ran out.

#include "apart.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "raster/page_time.h"

namespace dravlin::xps2pxl {

namespace {

bool write_all_to(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

using Clock = std::chrono::steady_clock;

// Everything the child writes, up to the end of the pipe, into *in; false
// when `deadline` (if any) passes first.
bool read_to_end(int fd, std::optional<Clock::time_point> deadline, std::string* in) {
    char chunk[4096];
    for (;;) {
        int wait = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) return false;
            wait = static_cast<int>(std::min<long long>(left, 60'000));
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;  // the deadline is checked again above
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true;
        in->append(chunk, static_cast<size_t>(n));
    }
}

}  // namespace

ApartResult run_apart(const std::function<std::string()>& work, int seconds) {
    ApartResult result;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        result.failure = std::string("cannot make a pipe: ") + std::strerror(errno);
        return result;
    }
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        result.failure = std::string("cannot start a process: ") + std::strerror(errno);
        close(ends[0]);
        close(ends[1]);
        return result;
    }
    if (child == 0) {
        // The child goes with its parent, and writes nothing else.
        close(ends[0]);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        _exit(write_all_to(ends[1], work()) ? 0 : 1);
    }
    close(ends[1]);
    std::optional<Clock::time_point> deadline;
    if (seconds > 0) deadline = Clock::now() + std::chrono::seconds(seconds);
    const bool in_time = read_to_end(ends[0], deadline, &result.answer);
    close(ends[0]);
    if (!in_time) kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!in_time) {
        result.over_time = true;
        result.failure = raster::over_time_text(seconds);
    } else if (WIFSIGNALED(status)) {
        result.failure = "MuPDF stopped on it with signal " + std::to_string(WTERMSIG(status));
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        result.failure = "MuPDF's process gave no answer";
    } else {
        result.answered = true;
        return result;
    }
    result.answer.clear();
    return result;
}

}  // namespace dravlin::xps2pxl

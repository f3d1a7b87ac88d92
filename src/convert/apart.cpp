// The child gets the answer pipe as its standard output and execs dravlin;
// the parent reads the pipe to its end (waiting in poll at most until the
// child's time is up), then reaps the child, killed first when its time ran
// out. The file is opened in the child and handed on as /dev/fd/4, so that
// a descriptor of this process (an inherited_path()) reaches dravlin as well
// as a name.

#include "convert/apart.h"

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

namespace dravlin {

namespace {

// The descriptor the child's file is moved to before it takes its place,
// and that place.
constexpr int kAboveFixed = 10;
constexpr int kFileFd = 4;

std::string& dravlin_program() {
    static std::string program;
    return program;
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

// In the child: its descriptors in place, then dravlin. Never returns.
[[noreturn]] void exec_dravlin(const std::string& mode, const std::string& file, int answer) {
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing < 0 || dup2(nothing, 0) < 0 || dup2(answer, 1) < 0) _exit(127);
    std::string path = file;
    const int opened = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (opened >= 0) {
        const int moved = fcntl(opened, F_DUPFD_CLOEXEC, kAboveFixed);
        if (moved < 0 || dup2(moved, kFileFd) < 0) _exit(127);
        path = "/dev/fd/" + std::to_string(kFileFd);
    }
    const std::string& program = dravlin_program();
    const char* argv[] = {program.c_str(), mode.c_str(), path.c_str(), nullptr};
    execv(program.c_str(), const_cast<char* const*>(argv));
    _exit(127);
}

}  // namespace

void use_dravlin(const std::string& program) { dravlin_program() = program; }

ApartResult run_apart(const std::string& mode, const std::string& file, int seconds) {
    ApartResult result;
    if (dravlin_program().empty()) {
        result.failure = "dravlin was not found to run MuPDF";
        return result;
    }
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
        // The child goes with its parent.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        exec_dravlin(mode, file, ends[1]);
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
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        result.failure = "cannot run " + dravlin_program();
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        result.failure = "MuPDF's process gave no answer";
    } else {
        result.answered = true;
        return result;
    }
    result.answer.clear();
    return result;
}

}  // namespace dravlin

// The child writes its answer to a pipe and exits; the parent reads the
// pipe to its end, then reaps the child.

#include "apart.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// Everything the child writes, up to the end of the pipe.
std::string read_to_end(int fd) {
    std::string in;
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return in;
        in.append(chunk, static_cast<size_t>(n));
    }
}

}  // namespace

ApartResult run_apart(const std::function<std::string()>& work) {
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
    result.answer = read_to_end(ends[0]);
    close(ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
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

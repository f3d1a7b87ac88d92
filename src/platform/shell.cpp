#include "platform/shell.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/text.h"

extern char** environ;

namespace dravlin::platform {

// The script runs as a grandchild: the child that starts it leaves at once
// and is waited for here, so the script's process belongs to init and no
// zombie is left behind, without touching SIGCHLD. A close-on-exec pipe
// tells whether /bin/sh was started: it closes without a word on success,
// and carries errno when the exec failed. Only async-signal-safe calls run
// after fork, since other threads may hold locks.
bool shell_run_script(const char16_t* path) {
    if (!path) return false;
    std::string script = utf16_to_utf8(path);
    char sh[] = "sh";
    char* const argv[] = {sh, script.data(), nullptr};
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;

    pid_t starter = fork();
    if (starter == 0) {
        close(report[0]);
        pid_t runner = fork();
        if (runner == 0) {
            execve("/bin/sh", argv, environ);
            int error = errno;
            ssize_t ignored = write(report[1], &error, sizeof error);
            (void)ignored;
            _exit(127);
        }
        _exit(runner < 0 ? 1 : 0);
    }
    close(report[1]);
    if (starter < 0) {
        close(report[0]);
        return false;
    }
    int status = 0;
    while (waitpid(starter, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

}  // namespace dravlin::platform

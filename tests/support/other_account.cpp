/*
 * Forks a child that gives up root, runs the work and passes its result back as an exit status.
 */
#include "support/other_account.h"

#include <csignal>
#include <cerrno>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dravlin::test {

bool can_become_another_account() { return geteuid() == 0 && getpwnam("nobody") != nullptr; }

AsAnotherAccount::AsAnotherAccount(std::function<int()> work) {
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) return;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    pid_ = fork();
    if (pid_ == 0) {
        // The user goes last: once root is given up, the groups can no longer be changed.
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(126);
        // _exit skips the exit handlers and buffered output copied from the parent.
        _exit(work());
    }
}

AsAnotherAccount::~AsAnotherAccount() {
    // A pid of -1 must not reach kill(), which would signal every process it may.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

int AsAnotherAccount::wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace dravlin::test

#include "child_descriptors.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace dravlin::printer_app {

void keep_descriptors_from_children() {
    // Linux 5.11 and later mark them all in one call; older kernels refuse
    // the flag, and then each open descriptor is marked in turn.
    if (syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
    const long most = sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < most; ++fd) {
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC)) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

}  // namespace dravlin::printer_app

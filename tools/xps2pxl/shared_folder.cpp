#include "shared_folder.h"

#include <climits>

#include <sys/stat.h>
#include <unistd.h>

namespace dravlin::xps2pxl {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

bool is_shared_folder(const std::string& folder) {
    struct stat st {};
    return stat(folder.c_str(), &st) == 0 && (st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0;
}

const char* kind_of(mode_t mode) {
    if (S_ISLNK(mode)) return "a link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "a socket";
}

// Walks the links from `path` to what they lead to, checking each entry on
// the way; `name` is the output as given, for the message. Folders are
// passed: a folder of another account's is no trap by itself.
std::string refusal_along(const std::string& name, std::string at) {
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        struct stat st {};
        if (lstat(at.c_str(), &st) != 0) return {};
        const std::string folder = folder_of(at);
        const bool trap = !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
        if (trap && st.st_uid != geteuid() && st.st_uid != 0 && is_shared_folder(folder)) {
            return "cannot write " + name + ": " + (at == name ? "it" : at) + " is " + kind_of(st.st_mode) +
                   " owned by another account (uid " + std::to_string(st.st_uid) + ") in the shared folder " +
                   folder;
        }
        if (!S_ISLNK(st.st_mode)) return {};
        char target[PATH_MAX];
        const ssize_t n = readlink(at.c_str(), target, sizeof target - 1);
        if (n < 0) return {};
        target[n] = '\0';
        at = target[0] == '/' ? std::string(target) : folder + "/" + target;
    }
    return {};
}

}  // namespace

std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string foreign_entry_refusal(const std::string& path) {
    const std::string folder = folder_of(path);
    std::string refusal = folder == "/" || folder == "." ? std::string() : refusal_along(path, folder);
    if (refusal.empty()) refusal = refusal_along(path, path);
    return refusal;
}

}  // namespace dravlin::xps2pxl

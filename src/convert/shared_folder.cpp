/*
 * Finds the folder and entry an output path leads to, and refuses paths that pass through other
 * accounts' entries in shared folders. find_output_place() has a Walk open the folder one entry at
 * a time from the root, looks at the last entry without following it, and starts again on the
 * target when that entry is a link. Both share one count of links, so a loop of links ends. The
 * descriptor of the last folder goes to the caller, and the Walk closes the others.
 * foreign_entry_refusal() makes a similar check by name alone and holds nothing open.
 */
#include "convert/shared_folder.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace dravlin {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

// The sticky bit and write permission for others must both be set: mode 1777 counts as shared,
// 0777 and 1755 do not.
bool is_shared(const struct stat& st) {
    return S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0;
}

bool is_shared_folder(const std::string& folder) {
    struct stat st {};
    return stat(folder.c_str(), &st) == 0 && is_shared(st);
}

bool is_foreign(uid_t uid) { return uid != geteuid() && uid != 0; }

// Expects a mode that is neither a regular file nor a folder, as the callers' trap tests ensure;
// what is left at the end is then a socket.
const char* kind_of(mode_t mode) {
    if (S_ISLNK(mode)) return "a link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "a socket";
}

// The link `name` in the folder `folder`; false with errno set.
bool read_link(int folder, const std::string& name, std::string* target) {
    char text[PATH_MAX];
    const ssize_t n = readlinkat(folder, name.c_str(), text, sizeof text - 1);
    if (n < 0) return false;
    // readlinkat() does not end the text with a null, so the length has to come from its result.
    target->assign(text, static_cast<size_t>(n));
    return true;
}

// Walks the links from `path` to what they lead to, checking each entry on
// the way; `name` is the output as given, for the message. Folders are
// passed: a folder of another account's is no trap by itself.
std::string refusal_along(const std::string& name, std::string at) {
    // Looks at the path itself and at up to 40 link targets after it; a longer chain ends without
    // a refusal.
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        struct stat st {};
        // An entry that is missing or cannot be looked at gives no refusal.
        if (lstat(at.c_str(), &st) != 0) return {};
        const std::string folder = folder_of(at);
        const bool trap = !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
        if (trap && is_foreign(st.st_uid) && is_shared_folder(folder)) {
            return "cannot write " + name + ": " + (at == name ? "it" : at) + " is " + kind_of(st.st_mode) +
                   " owned by another account (uid " + std::to_string(st.st_uid) + ") in the shared folder " +
                   folder;
        }
        if (!S_ISLNK(st.st_mode)) return {};
        std::string target;
        if (!read_link(AT_FDCWD, at, &target)) return {};
        // A relative target counts from the folder of the link, not from the working directory:
        // "/tmp/out" leading to "a/b" goes on at "/tmp/a/b".
        at = target[0] == '/' ? target : folder + "/" + target;
    }
    return {};
}

// A folder reached by the walk, held open.
struct Level {
    int fd = -1;
    // Empty for the root so that name + "/" + entry gives "/tmp" and not "//tmp"; shown() puts the
    // slash back for messages.
    std::string name;          // its path, "" for the root
    bool shared = false;       // a shared folder itself
    std::string shared_above;  // the nearest shared folder above it, if any
};

std::string shown(const std::string& folder) { return folder.empty() ? "/" : folder; }

// The folders from the root to where the walk is, each held open.
class Walk {
public:
    explicit Walk(const std::string& output) : output_(output) {}
    // to_root() leaves the root open for the next walk, so it takes close_top() to close that too.
    // A released descriptor is -1 by then and is skipped.
    ~Walk() { to_root(); close_top(); }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // Walks the absolute path `folder` from the root; `hops` counts the
    // links followed, across walks. False with error() set.
    bool walk(const std::string& folder, int* hops);
    const Level& here() const { return levels_.back(); }
    // Whether an entry of the folder reached can be another account's trap.
    bool exposed() const { return here().shared || !here().shared_above.empty(); }
    // The shared folder an entry of the folder reached lies in or below, as
    // messages say it.
    std::string shared_place() const {
        return here().shared ? "in the shared folder " + shown(here().name)
                             : "below the shared folder " + shown(here().shared_above);
    }
    // Hands the descriptor of the folder reached over to the caller.
    int release() { return std::exchange(levels_.back().fd, -1); }
    const std::string& error() const { return error_; }

private:
    bool start();
    bool step(const std::string& entry, std::deque<std::string>* rest, int* hops);
    void to_root() {
        while (levels_.size() > 1) close_top();
    }
    void close_top() {
        if (levels_.empty()) return;
        if (levels_.back().fd >= 0) close(levels_.back().fd);
        levels_.pop_back();
    }
    bool fail(const std::string& why) {
        error_ = "cannot write " + output_ + ": " + why;
        return false;
    }

    std::string output_;
    std::vector<Level> levels_;
    std::string error_;
};

// The entries of `path`, in order.
std::deque<std::string> entries_of(const std::string& path) {
    // Empty entries are dropped, so "/a//b/" gives "a" and "b". The leading slash is lost as well,
    // so callers must test for an absolute path themselves.
    std::deque<std::string> entries;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at) entries.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return entries;
}

bool Walk::start() {
    const int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return fail(std::strerror(errno));
    struct stat st {};
    fstat(root, &st);
    levels_.push_back({root, "", is_shared(st), ""});
    return true;
}

// Each walk begins again at the root, which is opened once and kept. Links put their own entries
// at the front of `rest`, so the loop ends when both the path and its links are used up.
bool Walk::walk(const std::string& folder, int* hops) {
    if (levels_.empty() && !start()) return false;
    to_root();
    std::deque<std::string> rest = entries_of(folder);
    while (!rest.empty()) {
        const std::string entry = std::move(rest.front());
        rest.pop_front();
        if (!step(entry, &rest, hops)) return false;
    }
    return true;
}

bool Walk::step(const std::string& entry, std::deque<std::string>* rest, int* hops) {
    if (entry == ".") return true;
    // Goes back to the folder the walk came through, which is still held, instead of asking the
    // file system for a parent that may have changed. At the root ".." stays there.
    if (entry == "..") {
        if (levels_.size() > 1) close_top();
        return true;
    }
    const Level& folder = here();
    const std::string at = folder.name + "/" + entry;
    const int fd = openat(folder.fd, entry.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Saved at once, because the calls that follow may overwrite errno before the message is made.
    const int cause = errno;
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        // The owner is read from the open descriptor, so swapping the name afterwards cannot
        // change which folder was checked. exposed() still speaks of the parent here, as the new
        // level is not pushed yet.
        if (exposed() && is_foreign(st.st_uid)) {
            close(fd);
            return fail("its folder " + at + " belongs to another account (uid " + std::to_string(st.st_uid) +
                        ") " + shared_place());
        }
        // For /tmp/job/x with /tmp shared, "job" gets "/tmp" and "x" inherits it. The copy is made
        // before push_back(), which may move the levels and leave `folder` dangling.
        const std::string above = folder.shared ? shown(folder.name) : folder.shared_above;
        levels_.push_back({fd, at, is_shared(st), above});
        return true;
    }
    if (fd >= 0) close(fd);
    // O_NOFOLLOW keeps the open above from passing a link, so links arrive here and are followed
    // by hand, after their owner is checked.
    if (fstatat(folder.fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
        return fail(at + ": " + std::strerror(fd >= 0 ? ENOTDIR : cause));
    if (exposed() && is_foreign(st.st_uid)) {
        return fail(at + " is a link owned by another account (uid " + std::to_string(st.st_uid) + ") " +
                    shared_place());
    }
    std::string target;
    if (++*hops > kMostLinks) return fail(at + ": " + std::strerror(ELOOP));
    if (!read_link(folder.fd, entry, &target)) return fail(at + ": " + std::strerror(errno));
    const std::deque<std::string> more = entries_of(target);
    rest->insert(rest->begin(), more.begin(), more.end());
    // A relative target goes on from the folder that holds the link, which is the level still on
    // top.
    if (target[0] == '/') to_root();
    return true;
}

}  // namespace

std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string foreign_entry_refusal(const std::string& path) {
    const std::string folder = folder_of(path);
    // The folder is checked first, then the output itself. "/" and "." are left out.
    std::string refusal = folder == "/" || folder == "." ? std::string() : refusal_along(path, folder);
    if (refusal.empty()) refusal = refusal_along(path, path);
    return refusal;
}

bool find_output_place(const std::string& path, OutputPlace* place, std::string* error) {
    std::string at = path;
    if (at[0] != '/') {
        char here[PATH_MAX];
        if (getcwd(here, sizeof here) == nullptr) {
            *error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
        at = std::string(here) + "/" + at;
    }
    Walk walk(path);
    int hops = 0;
    // Each round settles one name: it is either the output's place or a link whose target the next
    // round walks from the root.
    for (bool through_link = false;; through_link = true) {
        if (!walk.walk(folder_of(at), &hops)) {
            *error = walk.error();
            return false;
        }
        const Level& folder = walk.here();
        const std::string base = base_of(at);
        const std::string it = through_link ? folder.name + "/" + base : "it";
        struct stat st {};
        place->exists = fstatat(folder.fd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        const int cause = place->exists ? 0 : errno;
        // A missing entry is fine for the path as given, since the output may be new, but not once
        // a link has led here.
        if (!place->exists && (cause != ENOENT || through_link)) {
            *error = "cannot write " + path + ": " +
                     (cause == ENOENT ? "it is a link to a missing file" : std::strerror(cause));
            return false;
        }
        const bool trap = place->exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
        if (trap && walk.exposed() && is_foreign(st.st_uid)) {
            *error = "cannot write " + path + ": " + it + " is " + kind_of(st.st_mode) +
                     " owned by another account (uid " + std::to_string(st.st_uid) + ") " + walk.shared_place();
            return false;
        }
        if (place->exists && S_ISLNK(st.st_mode)) {
            std::string target;
            // Past the limit read_link() is not called, so errno says nothing about it and ELOOP
            // is named outright.
            if (++hops > kMostLinks || !read_link(folder.fd, base, &target)) {
                *error = "cannot write " + path + ": " + std::strerror(hops > kMostLinks ? ELOOP : errno);
                return false;
            }
            at = target[0] == '/' ? target : folder.name + "/" + target;
            continue;
        }
        place->folder_name = shown(folder.name);
        place->base = base;
        place->entry = st;
        // Released so that the folder stays open when the Walk is destroyed on return; the Walk
        // must not be used after this.
        place->folder.reset(walk.release());
        return true;
    }
}

}  // namespace dravlin

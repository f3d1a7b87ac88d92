/*
 * Makes a memory-limited control group for a test and builds the command that starts a program
 * inside it. The constructor tries cgroup v2, then v1, and ends with either path_ or why_not_ set,
 * so made() must be asked before inside(). The helpers read the kernel's own tables under /proc to
 * find where the hierarchies are mounted and which group this process is in. The destructor
 * removes the group again.
 */
#include "support/memory_group.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace dravlin::test {

namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as empty, which the callers take as nothing found.
std::string whole(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    // The kernel may refuse a value only when it is written; without the flush that would happen
    // in the destructor, after the result was taken.
    out.flush();
    return static_cast<bool>(out);
}

// The mount point of the hierarchy of `type` (cgroup2, or cgroup with the
// memory controller), when it shows the whole hierarchy.
std::string mount_point(bool v2) {
    std::istringstream in(whole("/proc/self/mountinfo"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, parent, dev, root, point, f;
        fields >> id >> parent >> dev >> root >> point;
        // The number of optional fields varies from line to line; a lone "-" ends them, and the
        // filesystem type follows it.
        while (fields >> f && f != "-") {
        }
        std::string type, source, options;
        fields >> type >> source >> options;
        if (root != "/") continue;
        if (v2 && type == "cgroup2") return point;
        // The added commas make this a match of the whole word: "rw,memory" becomes ",rw,memory,".
        if (!v2 && type == "cgroup" && ("," + options + ",").find(",memory,") != std::string::npos) return point;
    }
    return {};
}

// This process's group in the v1 memory hierarchy.
std::string own_v1_group() {
    std::istringstream in(whole("/proc/self/cgroup"));
    for (std::string line; std::getline(in, line);) {
        // A line reads "4:memory:/some/group"; the controllers stand between the colons and the
        // path follows the second.
        const size_t first = line.find(':');
        const size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        if (("," + line.substr(first + 1, second - first - 1) + ",").find(",memory,") != std::string::npos)
            return line.substr(second + 1);
    }
    return {};
}

std::string fresh_name() {
    static std::atomic<int> made{0};
    return "dravlin-test-" + std::to_string(getpid()) + "-" + std::to_string(made++);
}

}  // namespace

MemoryGroup::MemoryGroup(uint64_t limit) {
    if (geteuid() != 0) {
        why_not_ = "needs root to make a control group";
        return;
    }
    std::error_code ec;
    const std::string v2 = mount_point(true);
    // Child groups get a memory.max only if their parent enables the controller for them.
    if (!v2.empty() && whole(fs::path(v2) / "cgroup.subtree_control").find("memory") != std::string::npos) {
        const fs::path group = fs::path(v2) / fresh_name();
        if (fs::create_directory(group, ec) && write_text(group / "memory.max", std::to_string(limit))) {
            path_ = group;
            return;
        }
        // The directory may exist although its limit was refused, so it is removed before v1 is
        // tried.
        fs::remove(group, ec);
    }
    const std::string v1 = mount_point(false);
    const std::string own = own_v1_group();
    if (!v1.empty() && !own.empty()) {
        // The two are joined as strings because own starts with a slash: the path operator would
        // drop v1 before an absolute path.
        const fs::path group = fs::path(v1 + own) / fresh_name();
        if (fs::create_directory(group, ec) && write_text(group / "memory.limit_in_bytes", std::to_string(limit))) {
            path_ = group;
            return;
        }
        fs::remove(group, ec);
    }
    why_not_ = "no memory control group can be made here (neither cgroup v2 with its memory controller nor v1's)";
}

// Tries for about a second, 100 times 10 ms, then gives up silently. rmdir takes a group away
// together with its control files, which can't be deleted one by one.
MemoryGroup::~MemoryGroup() {
    if (path_.empty()) return;
    // The group goes once the kernel has let its ended processes go.
    for (int attempt = 0; attempt < 100 && rmdir(path_.c_str()) != 0; ++attempt) usleep(10000);
}

std::vector<std::string> MemoryGroup::inside(const std::vector<std::string>& args) const {
    // After -c and the script, sh takes the next argument as $0, here the group's process list,
    // and the rest as "$@". The shell moves itself into the group, and exec keeps its process id,
    // so the program is limited from its start. If the move fails, && keeps the program from
    // running outside the group.
    std::vector<std::string> run = {"-c", "echo $$ > \"$0\" && exec \"$@\"", path_ + "/cgroup.procs"};
    run.insert(run.end(), args.begin(), args.end());
    return run;
}

}  // namespace dravlin::test

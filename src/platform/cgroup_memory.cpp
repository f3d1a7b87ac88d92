#include "platform/cgroup_memory.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace dravlin::platform {

namespace {

std::string whole(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string f; in >> f;) out.push_back(f);
    return out;
}

// A limit file's number; nullopt for "max", a v1 group's "no limit" (the
// largest page-aligned number) or anything else.
std::optional<uint64_t> limit_in(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    if (!(in >> text) || text.empty() || text.size() > 20) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (value >= (uint64_t{1} << 62)) return std::nullopt;
    return value;
}

// Where a hierarchy is mounted and which of its groups the mount shows
// (its root), from mountinfo's lines: "id parent dev root point options
// [tags] - type source superoptions".
struct Mount {
    std::string root;
    std::string point;
};

std::optional<Mount> mount_of(const std::string& mountinfo, bool v2) {
    std::istringstream in(mountinfo);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> f = fields(line);
        size_t dash = 0;
        while (dash < f.size() && f[dash] != "-") ++dash;
        if (dash < 5 || dash + 3 >= f.size()) continue;
        const std::string& type = f[dash + 1];
        if (v2 && type != "cgroup2") continue;
        if (!v2) {
            if (type != "cgroup") continue;
            const std::string options = "," + f[dash + 3] + ",";
            if (options.find(",memory,") == std::string::npos) continue;
        }
        return Mount{f[3], f[4]};
    }
    return std::nullopt;
}

// The process's group in a hierarchy, from its cgroup file's lines
// "id:controllers:path": v2's has id 0 and no controllers.
std::optional<std::string> group_of(const std::string& cgroup, bool v2) {
    std::istringstream in(cgroup);
    for (std::string line; std::getline(in, line);) {
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string id = line.substr(0, first);
        const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
        if (v2 ? id == "0" && controllers == ",," : controllers.find(",memory,") != std::string::npos)
            return line.substr(second + 1);
    }
    return std::nullopt;
}

// The least limit of `group` and its parents within the mount.
std::optional<uint64_t> least_limit(const Mount& mount, std::string group, const char* file) {
    // The mount shows the hierarchy from its root: a group outside it is
    // not seen (another namespace's), one inside it is under the point.
    if (mount.root != "/") {
        if (group.compare(0, mount.root.size(), mount.root) != 0) return std::nullopt;
        group = group.substr(mount.root.size());
    }
    if (group.find("/..") != std::string::npos) return std::nullopt;
    std::optional<uint64_t> least;
    for (;;) {
        while (group.size() > 1 && group.back() == '/') group.pop_back();
        const std::optional<uint64_t> limit = limit_in(mount.point + (group == "/" ? "" : group) + "/" + file);
        if (limit && (!least || *limit < *least)) least = limit;
        if (group.empty() || group == "/") break;
        const size_t slash = group.rfind('/');
        group = slash == std::string::npos || slash == 0 ? "/" : group.substr(0, slash);
    }
    return least;
}

}  // namespace

std::optional<uint64_t> cgroup_memory_limit(const std::string& mountinfo, const std::string& cgroup) {
    const std::optional<Mount> v2 = mount_of(mountinfo, true);
    const std::optional<std::string> v2_group = group_of(cgroup, true);
    if (v2 && v2_group) {
        if (const auto limit = least_limit(*v2, *v2_group, "memory.max")) return limit;
    }
    const std::optional<Mount> v1 = mount_of(mountinfo, false);
    const std::optional<std::string> v1_group = group_of(cgroup, false);
    if (v1 && v1_group) return least_limit(*v1, *v1_group, "memory.limit_in_bytes");
    return std::nullopt;
}

std::optional<uint64_t> cgroup_memory_limit() {
    return cgroup_memory_limit(whole("/proc/self/mountinfo"), whole("/proc/self/cgroup"));
}

}  // namespace dravlin::platform

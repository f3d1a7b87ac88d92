// The control groups' memory limit of a process, read from groups laid out
// in a folder of the test's own: cgroup v2's memory.max and v1's
// memory.limit_in_bytes, the least of a group and its parents, a mount that
// shows only part of the hierarchy, and the values that mean no limit.

#include "platform/cgroup_memory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace dravlin {
namespace {

namespace fs = std::filesystem;

struct LimitFile {
    std::string path;  // under the folder
    std::string text;
};

struct GroupCase {
    const char* name;
    std::string mountinfo;  // {} stands for the folder
    std::string cgroup;
    std::vector<LimitFile> files;
    std::optional<uint64_t> limit;
};

std::string with_folder(std::string text, const std::string& folder) {
    for (size_t at; (at = text.find("{}")) != std::string::npos;) text.replace(at, 2, folder);
    return text;
}

TEST(CgroupMemory, TheLeastLimitOfTheGroupAndItsParents) {
    const std::string v2 = "30 20 0:26 / {}/v2 rw - cgroup2 cgroup2 rw\n";
    const std::string v1 = "40 20 0:36 / {}/v1 rw,relatime - cgroup cgroup rw,memory\n"
                           "41 20 0:37 / {}/cpu rw,relatime - cgroup cgroup rw,cpu\n";
    const GroupCase cases[] = {
        {"v2, the parent's limit", v2, "0::/system.slice/cups.service\n",
         {{"v2/system.slice/cups.service/memory.max", "max\n"}, {"v2/system.slice/memory.max", "100663296\n"}},
         100663296},
        {"v2, the group's own, lower", v2, "0::/a/b\n",
         {{"v2/a/b/memory.max", "50000000\n"}, {"v2/a/memory.max", "100663296\n"}}, 50000000},
        {"v2, no limit anywhere", v2, "0::/a\n", {{"v2/a/memory.max", "max\n"}}, std::nullopt},
        {"v2 without the memory controller, v1 has it", v2 + v1, "4:memory:/job\n0::/\n",
         {{"v1/job/memory.limit_in_bytes", "200000000\n"}, {"v1/memory.limit_in_bytes", "9223372036854771712\n"}},
         200000000},
        {"a mount of part of the hierarchy", "30 20 0:26 /ns {}/v2 rw - cgroup2 cgroup2 rw\n", "0::/ns/job\n",
         {{"v2/job/memory.max", "80000000\n"}}, 80000000},
        {"a group outside the mount", "30 20 0:26 /ns {}/v2 rw - cgroup2 cgroup2 rw\n", "0::/other/job\n",
         {{"v2/job/memory.max", "80000000\n"}}, std::nullopt},
        {"a limit that is no number", v2, "0::/a\n", {{"v2/a/memory.max", "lots\n"}}, std::nullopt},
        {"no cgroup mounted", "", "0::/a\n", {}, std::nullopt},
    };
    for (const GroupCase& c : cases) {
        const test::TempFolder folder;
        for (const LimitFile& f : c.files) {
            fs::create_directories(fs::path(folder.file(f.path)).parent_path());
            test::write_file(folder.file(f.path), f.text);
        }
        EXPECT_EQ(platform::cgroup_memory_limit(with_folder(c.mountinfo, folder.path()), c.cgroup), c.limit) << c.name;
    }
}

}  // namespace
}  // namespace dravlin

// A memory control group of a test's own, with a limit, for running a
// program as a service whose MemoryMax is that limit: cgroup v2 where the
// memory controller is enabled at its root, else the v1 memory
// controller's hierarchy, under the test's own group. Needs root; a machine
// that allows neither has no such group (made() is false), and the test
// skips.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravlin::test {

class MemoryGroup {
public:
    explicit MemoryGroup(uint64_t limit);
    // Removes the group; its processes must have ended.
    ~MemoryGroup();
    MemoryGroup(const MemoryGroup&) = delete;
    MemoryGroup& operator=(const MemoryGroup&) = delete;

    bool made() const { return !path_.empty(); }
    // Why there is no group, when there is none.
    const std::string& why_not() const { return why_not_; }

    // The arguments of kShell that run the program `args` inside the
    // group: moved in before it starts.
    static constexpr const char* kShell = "/bin/sh";
    std::vector<std::string> inside(const std::vector<std::string>& args) const;

private:
    std::string path_;
    std::string why_not_;
};

}  // namespace dravlin::test

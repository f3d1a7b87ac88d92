// The memory the process's control groups let it hold: a service's
// MemoryMax (systemd), a container's limit. The kernel ends a process of a
// group that goes past its limit, so the job's budget is kept below it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dravlin::platform {

// The least limit of the process's memory control group and every parent
// of it: memory.max of cgroup v2, else memory.limit_in_bytes of the v1
// memory controller; nullopt when none is set or none can be read.
std::optional<uint64_t> cgroup_memory_limit();

// The same from the texts of a process's mountinfo and cgroup files, the
// groups' files read under the mount points that mountinfo names.
std::optional<uint64_t> cgroup_memory_limit(const std::string& mountinfo, const std::string& cgroup);

}  // namespace dravlin::platform

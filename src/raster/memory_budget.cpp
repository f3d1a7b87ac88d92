/*
 * Settles how much memory a job may use, from the RIP_MAX_CACHE variable and the limit of its
 * control group. The text is parsed to bytes, raised to a least budget, then lowered to what the
 * group leaves room for. The result also records an unreadable setting and a limit that lowered
 * the budget, from which the warnings are worded later.
 */
#include "raster/memory_budget.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>

#include "platform/cgroup_memory.h"

namespace dravlin::raster {

namespace {

constexpr size_t kTile = 256 * 256 * 4;  // CUPS's tile: 256 x 256 pixels, 4 bytes each

}  // namespace

// `*bytes` is written only on success. One unit letter in either case may follow the digits, and
// nothing after it: "64m" gives 67108864, "64mb" is refused, and a bare "100" counts tiles,
// 26214400 bytes.
bool parse_memory_size(const std::string& text, size_t* bytes) {
    size_t at = 0;
    unsigned long long n = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        if (n > std::numeric_limits<size_t>::max() / 10) return false;
        n = n * 10 + static_cast<unsigned>(text[at] - '0');
        ++at;
    }
    if (at == 0 || n == 0) return false;
    size_t unit = kTile;
    if (at < text.size()) {
        switch (std::tolower(static_cast<unsigned char>(text[at]))) {
            case 'k': unit = size_t{1} << 10; break;
            case 'm': unit = size_t{1} << 20; break;
            case 'g': unit = size_t{1} << 30; break;
            case 't': unit = kTile; break;
            default: return false;
        }
        if (++at != text.size()) return false;
    }
    // Compared by division, since the product itself could wrap.
    if (n > std::numeric_limits<size_t>::max() / unit) return false;
    *bytes = static_cast<size_t>(n) * unit;
    return true;
}

size_t budget_within_group(uint64_t limit) {
    const uint64_t margin = 16 * kMiB + limit / 8;
    // Tested before subtracting, as a limit below the margin would wrap around. A limit of 512 MiB
    // has a margin of 16 + 64 and leaves 432 MiB; one of 16 MiB gets the floor of `kMiB`.
    const uint64_t room = limit > margin + kMiB ? limit - margin : kMiB;
    return room < SIZE_MAX ? static_cast<size_t>(room) : SIZE_MAX;
}

JobMemory job_memory(const char* rip_max_cache, std::optional<uint64_t> group_limit) {
    JobMemory memory;
    size_t asked = kDefaultMemoryBudget;
    if (rip_max_cache != nullptr && *rip_max_cache != '\0' && !parse_memory_size(rip_max_cache, &asked)) {
        memory.unreadable = rip_max_cache;
        asked = kDefaultMemoryBudget;
    }
    memory.asked = std::max(asked, kLeastMemoryBudget);
    memory.budget = memory.asked;
    // Applied after the least budget, so nothing raises the result again.
    if (group_limit && budget_within_group(*group_limit) < memory.budget) {
        memory.budget = budget_within_group(*group_limit);
        memory.group_limit = static_cast<size_t>(std::min<uint64_t>(*group_limit, SIZE_MAX));
    }
    return memory;
}

JobMemory job_memory_from_environment() {
    return job_memory(std::getenv("RIP_MAX_CACHE"), platform::cgroup_memory_limit());
}

size_t memory_budget_from_environment() { return job_memory_from_environment().budget; }

std::vector<std::string> job_memory_warnings(const JobMemory& memory) {
    // Rounds up, so that a single byte over shows as the next MiB.
    auto mib = [](size_t bytes) { return std::to_string((bytes + kMiB - 1) / kMiB) + " MiB"; };
    std::vector<std::string> warnings;
    if (!memory.unreadable.empty())
        warnings.push_back("RIP_MAX_CACHE=" + memory.unreadable +
                           " is no memory size (a whole number with k, m, g or t, or a count of tiles): the job's "
                           "budget is " + mib(memory.asked));
    if (memory.group_limit != 0)
        warnings.push_back("the job's memory budget is lowered from " + mib(memory.asked) + " to " +
                           mib(memory.budget) + ": its control group lets it hold " + mib(memory.group_limit));
    return warnings;
}

}  // namespace dravlin::raster

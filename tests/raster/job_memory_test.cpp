// The job's memory budget from RIP_MAX_CACHE and the control group's limit:
// values that are no size are named and the default taken, and a group's
// limit lowers the budget to what the group can hold beside it.

#include "raster/memory_budget.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace dravlin::raster {
namespace {

struct BudgetCase {
    const char* rip_max_cache;
    std::optional<uint64_t> group;
    size_t budget;
    std::vector<std::string> warnings;
};

TEST(JobMemory, TheBudgetAndWhatTheAdministratorHears) {
    const std::string no_size = " is no memory size (a whole number with k, m, g or t, or a count of tiles): the "
                                "job's budget is 128 MiB";
    const BudgetCase cases[] = {
        {nullptr, std::nullopt, 128 * kMiB, {}},
        {"", std::nullopt, 128 * kMiB, {}},
        {"256m", std::nullopt, 256 * kMiB, {}},
        {"16m", std::nullopt, 32 * kMiB, {}},
        {"abc", std::nullopt, 128 * kMiB, {"RIP_MAX_CACHE=abc" + no_size}},
        {"0", std::nullopt, 128 * kMiB, {"RIP_MAX_CACHE=0" + no_size}},
        {"-1", std::nullopt, 128 * kMiB, {"RIP_MAX_CACHE=-1" + no_size}},
        {"99999999999999999999g", std::nullopt, 128 * kMiB, {"RIP_MAX_CACHE=99999999999999999999g" + no_size}},
        // 96 MiB less 16 MiB and an eighth: 68 MiB.
        {nullptr, 96 * kMiB, 68 * kMiB,
         {"the job's memory budget is lowered from 128 MiB to 68 MiB: its control group lets it hold 96 MiB"}},
        {"64m", 96 * kMiB, 64 * kMiB, {}},
        {"abc", 48 * kMiB, 26 * kMiB,
         {"RIP_MAX_CACHE=abc" + no_size,
          "the job's memory budget is lowered from 128 MiB to 26 MiB: its control group lets it hold 48 MiB"}},
        {nullptr, 8 * kMiB, kMiB,
         {"the job's memory budget is lowered from 128 MiB to 1 MiB: its control group lets it hold 8 MiB"}},
    };
    for (const BudgetCase& c : cases) {
        const JobMemory memory = job_memory(c.rip_max_cache, c.group);
        const std::string what = std::string(c.rip_max_cache ? c.rip_max_cache : "(none)") + " in " +
                                 (c.group ? std::to_string(*c.group) : "no group");
        EXPECT_EQ(memory.budget, c.budget) << what;
        EXPECT_EQ(job_memory_warnings(memory), c.warnings) << what;
    }
}

}  // namespace
}  // namespace dravlin::raster

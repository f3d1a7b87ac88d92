// The data limit beneath the job's memory rule, in a child process of its
// own: an allocation past it is refused and counted as the ceiling's, one
// within it is had; one the system refuses below it (an address space
// limit of its own) is refused but not counted, and its reason is not the
// budget's.

#include "raster/memory_ceiling.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "raster/memory_budget.h"
#include "raster/memory_rule.h"

namespace dravlin::raster {
namespace {

// Runs `body` in a child and gives its exit code (-1 when it did not exit).
int in_child(int (*body)()) {
    const pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The child's exit codes: 0 as it should be, 77 for a build without a
// ceiling (a sanitizer's), others for each fault.
constexpr int kNoCeiling = 77;

int past_the_ceiling() {
    set_job_memory(32 * kMiB);
    if (set_memory_ceiling(32 * kMiB, 1) == 0) return kNoCeiling;
    const uint64_t before = ceiling_refusals();
    void* small = std::malloc(kMiB);
    if (small == nullptr) return 1;
    std::free(small);
    if (ceiling_refusals() != before) return 2;
    void* large = std::malloc(size_t{1} << 30);
    if (large != nullptr) return 3;
    if (ceiling_refusals() != before + 1) return 4;
    if (refused_memory_text(before) != "it needs more memory than the job's budget of 32 MiB allows") return 5;
    return 0;
}

int below_the_ceiling() {
    if (set_memory_ceiling(size_t{4} << 30, 1) == 0) return kNoCeiling;
    // The system's own limit, far below the ceiling: what is mapped now and
    // 64 MiB more.
    rlimit space{};
    getrlimit(RLIMIT_AS, &space);
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    space.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + 64 * kMiB;
    if (setrlimit(RLIMIT_AS, &space) != 0) return 6;
    const uint64_t before = ceiling_refusals();
    void* large = std::malloc(size_t{1} << 30);
    if (large != nullptr) return 7;
    if (ceiling_refusals() != before) return 8;
    if (refused_memory_text(before) != kNoMemoryLeftText) return 9;
    return 0;
}

TEST(MemoryCeiling, RefusesWhatPassesItAndCountsOnlyThat) {
    struct Case {
        const char* name;
        int (*body)();
    };
    for (const Case& c : {Case{"past the ceiling", past_the_ceiling}, Case{"below it", below_the_ceiling}}) {
        const int code = in_child(c.body);
        if (code == kNoCeiling) GTEST_SKIP() << "no memory ceiling in a sanitizer's build";
        EXPECT_EQ(code, 0) << c.name;
    }
}

}  // namespace
}  // namespace dravlin::raster

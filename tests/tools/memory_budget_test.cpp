// The stream does not depend on the job's memory budget or on the cores
// dravlin may use: xps2pxl at --memory 32m, 64m, 128m and 256m, through
// RIP_MAX_CACHE, and on one core, writes the same bytes (the PJL DATE and
// TIME lines aside).

#if defined(XPS2PXL_BIN)

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/fixtures.h"
#include "support/test_files.h"

namespace dravlin {
namespace {

using MemoryBudget = test::CommandTest;

class MemoryBudgetOf : public MemoryBudget, public ::testing::WithParamInterface<test::Fixture> {};

TEST_P(MemoryBudgetOf, TheStreamIsTheSameForEveryBudgetAndCoreCount) {
    const std::string input = test::fixture(GetParam());
    const test::Outcome first = xps2pxl({input, "-o", output()});
    ASSERT_TRUE(first.exited(0)) << first.err;
    const std::string reference = test::without_time(test::read_file(output()));
    ASSERT_FALSE(reference.empty());
    for (const char* budget : {"32m", "64m", "128m", "256m"}) {
        const test::Outcome r = xps2pxl({"--memory", budget, input, "-o", output()});
        ASSERT_TRUE(r.exited(0)) << budget << ": " << r.err;
        EXPECT_TRUE(test::without_time(test::read_file(output())) == reference) << "--memory " << budget;
    }
    setenv("RIP_MAX_CACHE", "256", 1);  // CUPS's tiles: 64 MiB
    const test::Outcome tiles = xps2pxl({input, "-o", output()});
    unsetenv("RIP_MAX_CACHE");
    ASSERT_TRUE(tiles.exited(0)) << tiles.err;
    EXPECT_TRUE(test::without_time(test::read_file(output())) == reference) << "RIP_MAX_CACHE=256";
    // One core: one worker.
    const test::Outcome one = run("/usr/bin/taskset", {"-c", "0", XPS2PXL_BIN, input, "-o", output()});
    ASSERT_TRUE(one.exited(0)) << one.err;
    EXPECT_TRUE(test::without_time(test::read_file(output())) == reference) << "one core";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MemoryBudgetOf,
                         ::testing::Values(test::Fixture::Sample, test::Fixture::A5Pages, test::Fixture::PdfSixLetter));

TEST_F(MemoryBudget, AnInvalidSizeIsAUsageError) {
    for (const char* bad : {"lots", "0", "16m", "64mb"}) {
        const test::Outcome r = xps2pxl({"--memory", bad, test::fixture(test::Fixture::Sample), "-o", output()});
        EXPECT_TRUE(r.exited(2)) << bad;
        EXPECT_NE(r.err.find("for --memory"), std::string::npos) << r.err;
    }
}

// RIP_MAX_CACHE values that are no size: the filter and xps2pxl warn,
// naming the value, and the job runs at the default budget.
TEST_F(MemoryBudget, ARipMaxCacheThatIsNoSizeIsNamed) {
    const std::string input = test::fixture(test::Fixture::Sample);
    for (const char* bad : {"abc", "0", "-1", "99999999999999999999g"}) {
        const std::string setting = std::string("RIP_MAX_CACHE=") + bad;
        const std::string warning = setting + " is no memory size (a whole number with k, m, g or t, or a count of "
                                              "tiles): the job's budget is 128 MiB";
#if defined(XPSTOPXL_BIN)
        test::Child filter({XPSTOPXL_BIN, "7", "someone", "title", "1", "", input}, tmp(), root_ / "stdout",
                           root_ / "stderr", -1, {}, {setting});
        const auto status = filter.wait();
        const std::string err = test::read_file(root_ / "stderr");
        EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << err;
        EXPECT_TRUE(test::has_line(err, "WARNING: " + warning)) << err;
#endif
        setenv("RIP_MAX_CACHE", bad, 1);
        const test::Outcome r = xps2pxl({input, "-o", output()});
        unsetenv("RIP_MAX_CACHE");
        EXPECT_TRUE(r.exited(0)) << r.err;
        EXPECT_TRUE(test::has_line(r.err, "xps2pxl: warning: " + warning)) << r.err;
    }
}

// Memory the system refuses (a limit of the account's, ulimit -v) below
// the job's budget: the job fails, but never as the budget's.
TEST_F(MemoryBudget, WhatTheSystemRefusesIsNotTheBudgets) {
    const std::string input = test::fixture(test::Fixture::Sample);
    int failed = 0;
    for (const char* kib : {"60000", "100000", "150000", "200000", "300000"}) {
        const test::Outcome r = run("/bin/sh", {"-c", std::string("ulimit -v ") + kib + " && exec \"$0\" \"$@\"",
                                                XPS2PXL_BIN, input, "-o", output()});
        if (r.exited(0)) continue;
        ++failed;
        EXPECT_EQ(r.err.find("budget"), std::string::npos) << "ulimit -v " << kib << ": " << r.err;
    }
    EXPECT_GT(failed, 0) << "a limit that low leaves the job no memory";
}

}  // namespace
}  // namespace dravlin

#endif

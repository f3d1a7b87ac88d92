// A job run as a service whose memory is limited (systemd's MemoryMax, a
// control group of 96 MiB here) at the default budget of 128 MiB: xps2pxl
// and the filter say that the budget is lowered to what the group can
// hold, and the stream is the one of any budget.

#if defined(XPS2PXL_BIN) && defined(XPSTOPXL_BIN)

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>

#include "raster/memory_budget.h"
#include "support/command_run.h"
#include "support/fixtures.h"
#include "support/memory_group.h"
#include "support/test_files.h"

namespace dravlin {
namespace {

using MemoryGroupJob = test::CommandTest;

TEST_F(MemoryGroupJob, TheBudgetIsLoweredToWhatTheGroupHolds) {
#if defined(DRAVLIN_SANITIZED)
    GTEST_SKIP() << "a sanitizer's shadow memory, which the group counts, is several times the budget";
#endif
    const test::MemoryGroup group(96 * raster::kMiB);
    if (!group.made()) GTEST_SKIP() << group.why_not();
    const std::string input = test::fixture(test::Fixture::Sample);
    const test::Outcome reference = xps2pxl({input, "-o", output()});
    ASSERT_TRUE(reference.exited(0)) << reference.err;
    const std::string expected = test::without_time(test::read_file(output()));

    const test::Outcome r = run(test::MemoryGroup::kShell, group.inside({XPS2PXL_BIN, input, "-o", output()}));
    ASSERT_TRUE(r.exited(0)) << r.err;
    EXPECT_TRUE(test::has_line(r.err, "xps2pxl: warning: the job's memory budget is lowered from 128 MiB to 68 MiB: "
                                      "its control group lets it hold 96 MiB"))
        << r.err;
    EXPECT_TRUE(test::without_time(test::read_file(output())) == expected);

    const test::Outcome filter = run(test::MemoryGroup::kShell, group.inside({XPSTOPXL_BIN, "7", "someone", "title", "1", "", input}));
    ASSERT_TRUE(filter.exited(0)) << filter.err;
    EXPECT_TRUE(test::has_line(filter.err, "WARNING: the job's memory budget is lowered from 128 MiB to 68 MiB: its "
                                           "control group lets it hold 96 MiB"))
        << filter.err;
}

}  // namespace
}  // namespace dravlin

#endif

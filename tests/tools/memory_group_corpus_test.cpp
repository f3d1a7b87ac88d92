// A file of the test corpus whose second page a budget of 128 MiB lets
// grow past a control group of 96 MiB, where the kernel ended dravlin
// after page 1: within the budget lowered to what the group holds, the job
// prints every page, the stream the same as at any budget.

#if defined(XPS2PXL_BIN)

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "raster/memory_budget.h"
#include "support/command_run.h"
#include "support/memory_group.h"
#include "support/test_files.h"

namespace dravlin {
namespace {

using MemoryGroupCorpus = test::CommandTest;

TEST_F(MemoryGroupCorpus, AJobWithinTheGroupPrintsEveryPage) {
    const std::string input = std::string(DRAVLIN_CORPUS_DIR) + "/charts-3pages-png-opacitymask.xps";
    if (!std::filesystem::exists(input)) GTEST_SKIP() << "no test corpus at " << DRAVLIN_CORPUS_DIR;
#if defined(DRAVLIN_SANITIZED)
    GTEST_SKIP() << "a sanitizer's shadow memory, which the group counts, is several times the budget";
#endif
    const test::MemoryGroup group(96 * raster::kMiB);
    if (!group.made()) GTEST_SKIP() << group.why_not();
    const test::Outcome reference = xps2pxl({input, "-o", output()});
    ASSERT_TRUE(reference.exited(0)) << reference.err;
    const std::string expected = test::without_time(test::read_file(output()));
    const test::Outcome r = run(test::MemoryGroup::kShell, group.inside({XPS2PXL_BIN, input, "-o", output()}));
    ASSERT_TRUE(r.exited(0)) << r.err;
    EXPECT_TRUE(test::without_time(test::read_file(output())) == expected);
}

}  // namespace
}  // namespace dravlin

#endif

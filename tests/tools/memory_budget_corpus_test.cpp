// Files of the test corpus with images, gradients and opacity masks: the
// stream is the same at --memory 64m, 128m and 256m and on one core (the
// PJL DATE and TIME lines aside).

#if defined(XPS2PXL_BIN)

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/command_run.h"
#include "support/test_files.h"

namespace dravlin {
namespace {


class CorpusBudget : public test::CommandTest, public ::testing::WithParamInterface<const char*> {};

// The budgets tried, the reference first; a build with a sanitizer, whose
// shadow memory the budget counts, is given four times as much.
#if defined(DRAVLIN_SANITIZED)
constexpr const char* kBudgets[] = {"512m", "256m", "1g"};
#else
constexpr const char* kBudgets[] = {"128m", "64m", "256m"};
#endif

TEST_P(CorpusBudget, TheStreamIsTheSameForEveryBudgetAndCoreCount) {
    const std::string input = std::string(DRAVLIN_CORPUS_DIR) + "/" + GetParam();
    if (!std::filesystem::exists(input)) GTEST_SKIP() << "no test corpus at " << DRAVLIN_CORPUS_DIR;
    const test::Outcome first = xps2pxl({"--memory", kBudgets[0], input, "-o", output()});
    ASSERT_TRUE(first.exited(0)) << first.err;
    const std::string reference = test::without_time(test::read_file(output()));
    for (const char* budget : {kBudgets[1], kBudgets[2]}) {
        const test::Outcome r = xps2pxl({"--memory", budget, input, "-o", output()});
        ASSERT_TRUE(r.exited(0)) << budget << ": " << r.err;
        EXPECT_TRUE(test::without_time(test::read_file(output())) == reference) << "--memory " << budget;
    }
    const test::Outcome one =
        run("/usr/bin/taskset", {"-c", "0", XPS2PXL_BIN, "--memory", kBudgets[0], input, "-o", output()});
    ASSERT_TRUE(one.exited(0)) << one.err;
    EXPECT_TRUE(test::without_time(test::read_file(output())) == reference) << "one core";
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusBudget,
                         ::testing::Values("charts-3pages-png-opacitymask.xps", "minbar-brushes-gradients.xps",
                                           "colour-photos-5pages-letter.xps"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace dravlin

#endif

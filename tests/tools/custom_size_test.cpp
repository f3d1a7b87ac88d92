// Custom sizes below the smallest the PPD offers, asked of xps2pxl and of
// the CUPS filter (with the queue's PPD and without one): refused before
// anything is sent, naming the sizes allowed.

#if defined(XPS2PXL_BIN) && defined(XPSTOPXL_BIN)

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/test_files.h"

namespace dravlin {
namespace {

using test::Outcome;

// Runs both programs as child processes on one sample document and judges each by its exit status,
// its output and its stderr text. The command line tool goes through the fixture's run(), the
// filter through filter(), which adds the job arguments and the environment. The sample comes from
// the build directory, so it has to exist there before the tests run.
const std::string kSample = std::string(DRAVLIN_BUILD_DIR) + "/examples/sample.xps";

class CustomSize : public test::CommandTest {
protected:
    // The arguments follow the CUPS filter order: job, user, title, copies, options, file. The
    // output files are read only after wait(), when the child has finished writing.
    Outcome filter(const std::string& options, const std::vector<std::string>& env) {
        test::Child child({XPSTOPXL_BIN, "1", "me", "title", "1", options, kSample}, tmp(), root_ / "stdout",
                          root_ / "stderr", -1, {}, env);
        Outcome r;
        r.status = child.wait().value_or(-1);
        r.out = test::read_file(root_ / "stdout");
        r.err = test::read_file(root_ / "stderr");
        return r;
    }
};

TEST_F(CustomSize, BelowTheSmallestIsRefusedByXps2pxl) {
    // The middle two sizes each miss one limit by 0.1 mm, so width and height must be checked
    // separately.
    for (const char* size : {"0.1x0.1mm", "76.1x127mm", "76.2x126.9mm", "0x0mm"}) {
        SCOPED_TRACE(size);
        const Outcome r = run(XPS2PXL_BIN, {"--paper", size, kSample, "-o", output()});
        EXPECT_TRUE(r.exited(2)) << r.err;
        EXPECT_NE(r.err.find("WxHmm from 76.2x127mm to 220.8x355.6mm"), std::string::npos) << r.err;
        EXPECT_TRUE(test::entries(out_dir()).empty());
    }
    // The limit is inclusive: exactly 76.2x127mm prints.
    EXPECT_TRUE(run(XPS2PXL_BIN, {"--paper", "76.2x127mm", kSample, "-o", output()}).exited(0));
}

TEST_F(CustomSize, BelowTheSmallestIsRefusedByTheFilter) {
    for (const std::vector<std::string>& env : {std::vector<std::string>{"PPD=" DRAVLIN_PPD},
                                                std::vector<std::string>{"PPD="}}) {
        // In 50x200mm only the width is too small.
        for (const char* option : {"PageSize=Custom.0.06x0.06mm", "media=Custom.50x200mm"}) {
            SCOPED_TRACE(env[0] + " " + option);
            const Outcome r = filter(option, env);
            EXPECT_TRUE(r.exited(1)) << r.err;
            EXPECT_TRUE(r.out.empty());
            EXPECT_NE(r.err.find("custom sizes from 76.2 x 127 mm to 220.8 x 355.6 mm"), std::string::npos) << r.err;
        }
    }
}

}  // namespace
}  // namespace dravlin

#endif  // XPS2PXL_BIN && XPSTOPXL_BIN

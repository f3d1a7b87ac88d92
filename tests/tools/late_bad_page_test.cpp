// A page that cannot be read, late in a document whose pages all have a
// size: the job is checked before it starts only as far as the pages'
// sizes, and fails at that page when it is rendered. xps2pxl names the
// page and leaves no output file; on standard output the pages before it
// are a whole job that ends with the PJL trailer; the CUPS filter logs the
// pages before it and fails with the page's reason.

#if defined(XPS2PXL_BIN) && defined(XPSTOPXL_BIN) && defined(PXLINSPECT_BIN)

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "xps_package.h"

namespace dravlin {
namespace {

namespace fs = std::filesystem;
using test::Outcome;

class LateBadPage : public test::CommandTest {
protected:
    // Five Letter pages with a box each; page 4's markup breaks after its
    // start tag.
    fs::path document() {
        const std::string box = "<Path Fill=\"#FF000000\" Data=\"M 96,96 L 384,96 L 384,192 L 96,192 Z\"/>\n";
        std::vector<xps::Page> pages(5, {"816", "1056", box});
        pages[3].body = "<Path Fill=\"#FF000000\" Data=\"M 96,96 L 384,96 Z\"></Canvas>\n";
        const fs::path path = root_ / "late.xps";
        std::ofstream(path, std::ios::binary) << xps::package(pages);
        return path;
    }
};

constexpr char kFailure[] = "page 4 cannot be rendered: ";

TEST_F(LateBadPage, FailsAtThatPageNamingIt) {
    const fs::path doc = document();
    const Outcome to_file = xps2pxl({doc.string(), "-o", output().string()});
    EXPECT_TRUE(to_file.exited(1)) << to_file.err;
    EXPECT_NE(to_file.err.find(std::string("xps2pxl: ") + kFailure), std::string::npos) << to_file.err;
    expect_nothing_left(to_file);

    const Outcome piped = xps2pxl({doc.string(), "-o", "-"});
    EXPECT_TRUE(piped.exited(1)) << piped.err;
    EXPECT_NE(piped.err.find(kFailure), std::string::npos) << piped.err;
    EXPECT_TRUE(piped.out.ends_with("\x1B%-12345X@PJL EOJ\r\n\x1B%-12345X"));
    const fs::path got = root_ / "got.pxl";
    std::ofstream(got, std::ios::binary) << piped.out;
    const std::string text = inspect(got);
    EXPECT_EQ(test::lines_starting(text, "page ").size(), 3u) << text;

    const Outcome filter = run(XPSTOPXL_BIN, {"7", "someone", "late", "1", "", doc.string()});
    EXPECT_TRUE(filter.exited(1)) << filter.err;
    EXPECT_TRUE(test::has_line(filter.err, "ERROR: " + std::string(kFailure) + "opening and closing tag mismatch"))
        << filter.err;
    EXPECT_EQ(test::lines_starting(filter.err, "PAGE:").size(), 3u) << filter.err;
}

}  // namespace
}  // namespace dravlin

#endif  // XPS2PXL_BIN && XPSTOPXL_BIN && PXLINSPECT_BIN

// Sheets drawn from the document itself: xps2pxl's layout options end to
// end, each sheet of the stream against the reference drawing of the same
// pages with the same matrices (support/sheet_plans.h).

#if defined(XPS2PXL_BIN) && defined(PXLINSPECT_BIN)

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/fixtures.h"
#include "support/page_raster.h"
#include "support/reference_render.h"
#include "support/sheet_plans.h"
#include "convert/layout_choice.h"
#include "convert/paper.h"

namespace dravlin {
namespace {

namespace fs = std::filesystem;

class SheetDrawing : public test::CommandTest {
protected:
    std::vector<test::Raster> rasters(const std::string& name) {
        const fs::path folder = root_ / name;
        const test::Outcome shown = run(PXLINSPECT_BIN, {"--pgm", folder.string(), output().string()});
        EXPECT_TRUE(shown.exited(0)) << shown.err;
        return test::read_pgm_pages(folder);
    }
};

struct LayoutCase {
    const char* name;
    test::Fixture file;
    std::vector<std::pair<std::string, std::string>> layout;  // --layout NAME=VALUE
    bool fit;
    size_t sheets;
};

// Each sheet is the reference drawing of its pages with their matrices,
// pixel for pixel: number-up 2 and 4 (pages cut at their boxes), a page
// shrunk onto A4, pages in reverse order.
TEST_F(SheetDrawing, EachSheetIsItsPagesDrawnWithTheirMatrices) {
    const LayoutCase cases[] = {
        {"TwoUp", test::Fixture::PdfSixLetter, {{"number-up", "2"}}, false, 3},
        {"FourUp", test::Fixture::Sample, {{"number-up", "4"}}, false, 1},
        {"FitA3", test::Fixture::PdfA3, {}, true, 1},
        {"Reverse", test::Fixture::PdfMixedSizes, {{"outputorder", "reverse"}}, false, 3},
    };
    for (const LayoutCase& c : cases) {
        const std::string input = test::fixture(c.file);
        ConversionRequest request;
        if (c.fit) request.fit = ConversionRequest::Fit::Shrink;
        std::vector<std::string> args;
        for (const auto& [name, value] : c.layout) {
            request.layout[name] = value;
            args.insert(args.end(), {"--layout", name + "=" + value});
        }
        if (c.fit) args.push_back("--fit");
        args.insert(args.end(), {input, "-o", output().string()});
        const test::Outcome r = xps2pxl(args);
        ASSERT_TRUE(r.exited(0)) << c.name << ": " << r.err;
        const std::vector<Sheet> sheets =
            test::sheets_of(input, layout_options(request), request.job.paper,
                            c.fit ? std::optional<PageSize>(a4_size()) : std::nullopt);
        const std::vector<test::Raster> drawn = rasters(c.name);
        ASSERT_EQ(sheets.size(), c.sheets) << c.name;
        ASSERT_EQ(drawn.size(), c.sheets) << c.name;
        for (size_t i = 0; i < sheets.size(); ++i) {
            const test::Raster& page = drawn[i];
            const std::vector<uint8_t> expected = test::reference_grey_sheet(
                input, sheets[i], static_cast<int>(page.width), static_cast<int>(page.height));
            ASSERT_EQ(expected.size(), page.pixels.size()) << c.name << " sheet " << i + 1;
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), page.pixels.begin(),
                                   [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }))
                << c.name << " sheet " << i + 1;
        }
    }
}

// Pages chosen alone are the plain job's own pages, each on its own paper.
TEST_F(SheetDrawing, PagesChosenAreThePlainJobsPages) {
    const std::string input = test::fixture(test::Fixture::PdfMixedSizes);
    ASSERT_TRUE(xps2pxl({input, "-o", output().string()}).exited(0));
    const std::vector<test::Raster> plain = rasters("plain");
    const test::Outcome r = xps2pxl({"--pages", "3,1", input, "-o", output().string()});
    ASSERT_TRUE(r.exited(0)) << r.err;
    const std::vector<test::Raster> chosen = rasters("chosen");
    ASSERT_EQ(plain.size(), 3u);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_TRUE(chosen[0].pixels == plain[0].pixels);
    EXPECT_TRUE(chosen[1].pixels == plain[2].pixels);
}

TEST_F(SheetDrawing, LayoutOptionsThatAreNoneAreRefused) {
    const std::string input = test::fixture(test::Fixture::PdfTwoA4);
    for (const char* bad : {"number-up", "number-up=", "=2"}) {
        const test::Outcome r = xps2pxl({"--layout", bad, input, "-o", output().string()});
        EXPECT_TRUE(r.exited(2)) << bad << ": " << r.err;
        EXPECT_NE(r.err.find("--layout"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace dravlin

#endif

/*
 * Feeds page records to page_raster_size and compares the raster size in pixels with a table of
 * expected values. A record goes in as a paper index plus a size in tenths of a millimetre. The
 * table reaches the one parameterized test through GetParam, and its labels also supply the test
 * names. A separate test covers the clamping of sizes to 16 bits.
 */
#include "render/page_raster.h"

#include <cctype>
#include <climits>
#include <string>

#include <gtest/gtest.h>

namespace dravlin {
namespace {

struct RasterCase {
    const char* what;
    uint8_t byPaperIndex;
    int32_t width, height;  // tenths of a millimetre
    int32_t W, H;
};

class PageRasterSize : public ::testing::TestWithParam<RasterCase> {};

TEST_P(PageRasterSize, FromPageRecord) {
    const RasterCase& c = GetParam();
    _PRINTPAGE_INFO page{};
    page.byPaperIndex = c.byPaperIndex;
    page.width = c.width;
    page.height = c.height;
    const PageRaster r = page_raster_size(page);
    EXPECT_EQ(r.width, c.W) << c.what;
    EXPECT_EQ(r.height, c.H) << c.what;
    // Holds for the widths that are no multiple of 32 as well: 3300 is 4 * 825.
    EXPECT_EQ(r.width % 4, 0) << c.what;
}

// 2159 tenths are 8.5 inches, 5100 pixels at 600 per inch, and the next multiple of 32 is 5120.
// The zero-height case uses width 2101 because 2100 would select row 1 and give an image.
INSTANTIATE_TEST_SUITE_P(
    Table, PageRasterSize,
    ::testing::Values(
        RasterCase{"custom letter: 5100 rounded up to 32", 0, 2159, 2794, 5120, 6600},
        RasterCase{"width 2100 takes row 1 whatever the height", 0, 2100, 1234, 4960, 7168},
        RasterCase{"height 2100 is no 2100 rule; H not rounded", 0, 1480, 2100, 3520, 4962},
        RasterCase{"row 1", 1, 0, 0, 4960, 7168},
        RasterCase{"row 7 fills the target's height", 7, 0, 0, 5120, 8400},
        RasterCase{"row 8: width not a multiple of 32", 8, 0, 0, 3300, 5100},
        RasterCase{"row 22", 22, 0, 0, 5120, 6656},
        RasterCase{"row 23: no image", 23, 2100, 2970, 0, 0},
        RasterCase{"row 28: no image", 28, 2100, 2970, 0, 0},
        RasterCase{"index 29: the record's own size", 29, 2159, 2794, 5120, 6600},
        RasterCase{"index 255, width 2100", 255, 2100, 10, 4960, 7168},
        RasterCase{"wider than the target: clamped to 5216", 0, 3000, 2794, 5216, 6600},
        RasterCase{"higher than the target: clamped to 8400", 0, 2159, 4000, 5120, 8400},
        RasterCase{"int32 extremes do not overflow", 0, INT32_MAX, INT32_MAX, 5216, 8400},
        RasterCase{"negative sizes: no image", 0, INT32_MIN, INT32_MIN, 0, 0},
        RasterCase{"width below 2 tenths of a mm: no image", 0, 1, 2970, 0, 0},
        RasterCase{"height rounding to 0: no image", 0, 2100 + 1, 0, 0, 0},
        RasterCase{"zero size: no image", 0, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<RasterCase>& info) {
        // Test names may hold only letters, digits and underscores and must be unique, so the
        // labels have to differ before their colon: "row 23: no image" becomes row_23.
        std::string name;
        for (const char* p = info.param.what; *p && *p != ':'; ++p) {
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

TEST(PageRecordSizes, BeginPageSizesClampToInt16) {
    EXPECT_EQ(clamp_to_int16(2970), 2970);
    EXPECT_EQ(clamp_to_int16(-5), -5);
    EXPECT_EQ(clamp_to_int16(40000), INT16_MAX);
    EXPECT_EQ(clamp_to_int16(70000), INT16_MAX);  // 70000 would wrap to 4464
    EXPECT_EQ(clamp_to_int16(INT32_MIN), INT16_MIN);
}

}  // namespace
}  // namespace dravlin

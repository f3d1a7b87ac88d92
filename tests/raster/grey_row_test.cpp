/*
 * Checks the conversion of a row of four-byte pixels to one grey byte each, first against fixed
 * values and a separate integer formula, then with the colour library's entry points replaced by
 * functions that record their calls. The plain tests pass default steps; the library tests derive
 * the steps from a job together with the entry points set at that moment. Those pointers and the
 * call records are globals, so the fixture sets the pointers and clears the counters before each
 * of its tests.
 */
#include "raster/grey_row.h"

#include <gtest/gtest.h>

#include "render/color_library.h"

namespace dravlin {
namespace {

struct GreyCase {
    const char* what;
    uint8_t b, g, r, a;
    uint8_t grey;
};

// The colour byte is multiplied by alpha when composed over white: 64 at alpha 128 gives (64 * 128
// + 127 * 255) / 255 = 159. Opaque red gives 255 * 306 >> 10 = 76.
const GreyCase kGreyCases[] = {
    {"opaque black", 0, 0, 0, 255, 0},
    {"opaque white", 255, 255, 255, 255, 255},
    {"opaque red", 0, 0, 255, 255, 76},
    {"opaque green", 0, 255, 0, 255, 149},
    {"opaque blue", 255, 0, 0, 255, 29},
    {"transparent", 0, 0, 0, 0, 255},
    {"transparent with colour bytes", 200, 10, 90, 0, 255},
    {"half-transparent black", 0, 0, 0, 128, 127},
    {"premultiplied grey at half alpha", 64, 64, 64, 128, 159},
};

std::vector<uint8_t> pixels_of_cases() {
    std::vector<uint8_t> px;
    // Pixels keep the table's order, so grey value i belongs to case i.
    for (const GreyCase& c : kGreyCases) px.insert(px.end(), {c.b, c.g, c.r, c.a});
    return px;
}

TEST(GreyRow, ValuesWithoutLibrary) {
    const std::vector<uint8_t> px = pixels_of_cases();
    std::vector<uint8_t> grey(std::size(kGreyCases));
    raster::convert_row(px.data(), grey.data(), static_cast<int32_t>(grey.size()), raster::GreySteps{});
    for (size_t i = 0; i < std::size(kGreyCases); ++i) {
        EXPECT_EQ(grey[i], kGreyCases[i].grey) << kGreyCases[i].what;
    }
}

// The expected grey of one blue-first pixel, worked out one pixel at a time. Each channel is
// composed over white and rounded down before weighting. The weights add up to 1024, so the shift
// by ten keeps white at 255.
int formula(const uint8_t* px) {
    const int a = px[3];
    auto over = [a](int c) { return (c * a + (255 - a) * 255) / 255; };
    return (over(px[0]) * 117 + over(px[1]) * 601 + over(px[2]) * 306) >> 10;
}

TEST(GreyRow, EveryPixelMatchesTheFormula) {
    // All 65536 alpha/colour pairs, each channel with its own colour byte.
    std::vector<uint8_t> px;
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            // The channels differ within a pixel, so weights applied to the wrong channel change
            // the result: c = 0 gives 0, 255 and 90.
            px.insert(px.end(), {uint8_t(c), uint8_t(255 - c), uint8_t(c ^ 0x5A), uint8_t(a)});
        }
    }
    std::vector<uint8_t> grey(65536);
    raster::convert_row(px.data(), grey.data(), 65536, raster::GreySteps{});
    for (int i = 0; i < 65536; ++i) ASSERT_EQ(grey[i], formula(&px[i * 4])) << "pixel " << i;
}

TEST(GreyRow, EveryPixelMatchesTheFormulaInRedFirstOrder) {
    // The same pairs as red, green, blue, alpha: the weights taken in that
    // order, at every offset of a row that is no multiple of four.
    std::vector<uint8_t> px;
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            px.insert(px.end(), {uint8_t(c ^ 0x5A), uint8_t(255 - c), uint8_t(c), uint8_t(a)});
        }
    }
    raster::GreySteps rgb{};
    rgb.rgb = true;
    for (int offset = 0; offset < 4; ++offset) {
        // The lengths run from 65535 down to 65532, leaving 3, 2, 1 and 0 pixels after whole
        // groups of four.
        const int count = 65536 - offset - 1;
        std::vector<uint8_t> grey(static_cast<size_t>(count));
        raster::convert_row(px.data() + offset * 4, grey.data(), count, rgb);
        for (int i = 0; i < count; ++i) {
            const uint8_t* p = &px[static_cast<size_t>(offset + i) * 4];
            // Swapped back to blue first, the order the formula reads.
            const uint8_t bgra[4] = {p[2], p[1], p[0], p[3]};
            ASSERT_EQ(grey[static_cast<size_t>(i)], formula(bgra)) << "pixel " << offset + i;
        }
    }
}

TEST(GreyRow, StretchesOfTransparentAndWhitePixels) {
    // Groups of transparent (with and without colour bytes), opaque white
    // and mixed pixels at every offset, and a row length that is no
    // multiple of four.
    const uint8_t kinds[][4] = {{0, 0, 0, 0},       {9, 80, 3, 0},      {255, 255, 255, 255},
                                {255, 255, 254, 255}, {0, 0, 0, 255},   {64, 64, 64, 128}};
    std::vector<uint8_t> px;
    // A fixed seed gives the same row on each run, so a failing pixel number can be reproduced.
    uint32_t seed = 1;
    for (int i = 0; i < 4099; ++i) {
        seed = seed * 1103515245u + 12345u;
        // A run of five moves the next start by one place against groups of four, so changes of
        // kind fall at differing offsets.
        const int run = (seed >> 16) % 7 == 0 ? 1 : 5;
        const uint8_t* k = kinds[(seed >> 8) % std::size(kinds)];
        for (int r = 0; r < run; ++r) px.insert(px.end(), k, k + 4);
    }
    px.resize(px.size() - 4);  // an odd length
    const int32_t width = static_cast<int32_t>(px.size() / 4);
    std::vector<uint8_t> grey(width);
    raster::convert_row(px.data(), grey.data(), width, raster::GreySteps{});
    for (int32_t i = 0; i < width; ++i) ASSERT_EQ(grey[i], formula(&px[i * 4])) << "pixel " << i;
}

// Stand-ins for the library's entry points, recording their calls.
int g_colorCalls, g_trcCalls;
// Overwritten by each call, so it holds the last pixel handed over.
uint8_t g_colorSeen[3];
int g_trcArgs[4];
void test_color(uint8_t* rgb, int32_t count, int8_t c1, int8_t, int8_t) {
    ++g_colorCalls;
    EXPECT_EQ(count, 1);
    std::copy(rgb, rgb + 3, g_colorSeen);
    // Depends on c1 alone, so the output shows that the job's value arrived: 10 gives 138.
    rgb[0] = rgb[1] = rgb[2] = static_cast<uint8_t>(c1 + 128);
}
// Its pointer must be set for the colour step to run, but calling it fails the test.
void test_grayn(uint8_t*, int32_t, int8_t, int8_t, int8_t) { ADD_FAILURE() << "GrayAdjustmentN called"; }
// Inverts the grey value, which makes the tone step visible in the output.
void test_trc(uint8_t* g, int32_t count, int32_t e, int32_t lo, int32_t mid, int32_t hi) {
    ++g_trcCalls;
    EXPECT_EQ(count, 1);
    g_trcArgs[0] = e, g_trcArgs[1] = lo, g_trcArgs[2] = mid, g_trcArgs[3] = hi;
    *g = static_cast<uint8_t>(255 - *g);
}

class GreyRowLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        pColorAdjustN = test_color;
        pGrayAdjustN = test_grayn;
        pGrayAdjustTRC = test_trc;
        g_colorCalls = g_trcCalls = 0;
    }
    void TearDown() override { ReleaseFMTER(); }
    // Zeroed, so no step is asked for until a test sets a field.
    _PRINTJOB_INFO job{};
};

// The steps are worked out afresh at each call, so changes to the job or to an entry point show at
// once.
TEST_F(GreyRowLibrary, WhichStepsRun) {
    EXPECT_FALSE(grey_steps_of_job(job).color);
    EXPECT_FALSE(grey_steps_of_job(job).tone);
    job.cColorAdjust3 = -1;
    EXPECT_TRUE(grey_steps_of_job(job).color);
    pGrayAdjustN = nullptr;  // both entry points are needed for the colour step
    EXPECT_FALSE(grey_steps_of_job(job).color);
    // The colour step's second entry point is still null here; tone needs only its own.
    job.byEconoMode = 1;
    EXPECT_TRUE(grey_steps_of_job(job).tone);
    job.byEconoMode = 0;
    job.byGrayAdjust = 1;
    EXPECT_TRUE(grey_steps_of_job(job).tone);
    pGrayAdjustTRC = nullptr;
    EXPECT_FALSE(grey_steps_of_job(job).tone);
}

TEST_F(GreyRowLibrary, ColourThenToneOncePerPixel) {
    job.cColorAdjust1 = 10;  // colour step: every pixel becomes 138, 138, 138
    // Above 127 on purpose: read as a signed byte, 200 would arrive as -56. The -128 below checks
    // the opposite, that the sign is kept.
    job.byEconoMode = 200;
    job.cAdjustKLow = -3;
    job.cAdjustKMid = 4;
    job.cAdjustKHigh = -128;
    const std::vector<uint8_t> px = pixels_of_cases();
    std::vector<uint8_t> grey(std::size(kGreyCases));
    raster::convert_row(px.data(), grey.data(), static_cast<int32_t>(grey.size()), grey_steps_of_job(job));
    EXPECT_EQ(g_colorCalls, static_cast<int>(grey.size()));
    EXPECT_EQ(g_trcCalls, static_cast<int>(grey.size()));
    // Tone after colour gives 255 - 138 = 117 for every pixel, transparent ones included, so none
    // may skip the library.
    for (uint8_t g : grey) EXPECT_EQ(g, 255 - 138);
    // The last pixel went in as red', green', blue' after composing over white.
    EXPECT_EQ(g_colorSeen[0], 159);
    EXPECT_EQ(g_colorSeen[2], 159);
    EXPECT_EQ(g_trcArgs[0], 200);
    EXPECT_EQ(g_trcArgs[1], -3);
    EXPECT_EQ(g_trcArgs[2], 4);
    EXPECT_EQ(g_trcArgs[3], -128);
}

TEST_F(GreyRowLibrary, ToneAloneAdjustsTheGreyValue) {
    job.byGrayAdjust = 1;
    const std::vector<uint8_t> px = pixels_of_cases();
    std::vector<uint8_t> grey(std::size(kGreyCases));
    raster::convert_row(px.data(), grey.data(), static_cast<int32_t>(grey.size()), grey_steps_of_job(job));
    EXPECT_EQ(g_colorCalls, 0);
    // Without the colour step, tone receives the weighted grey: red's 76 becomes 179.
    for (size_t i = 0; i < grey.size(); ++i) EXPECT_EQ(grey[i], 255 - kGreyCases[i].grey) << kGreyCases[i].what;
}

}  // namespace
}  // namespace dravlin

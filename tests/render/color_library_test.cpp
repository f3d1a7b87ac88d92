// The colour library beside the program, end to end: which entry points the
// program calls, how often and with what, and what it does to the pixels.
#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include "support/job_run.h"
#include "support/print_stream.h"
#include "support/reference_render.h"

namespace dravlin::test {
namespace {

// The raster size these tests expect for page 0. It sizes the reference render, and its product,
// 2368 x 3584 = 8486912, is the expected call count of a step that runs once per pixel.
constexpr int kW = 2368, kH = 3584;  // table row 13

struct Counts {
    unsigned long color = 0, grayn = 0, trc = 0;
    int color_args[3] = {};
    int trc_args[4] = {};
    bool reported = false;
};

// Reads a name followed by its numbers, the call count first and then the arguments. A name that
// appears twice keeps its last values, and unknown words are skipped.
Counts read_counts(const std::string& path) {
    Counts c;
    std::istringstream in(read_file(path));
    std::string word;
    while (in >> word) {
        // Any word at all sets this, so a report whose counts are all zero differs from a missing
        // or empty file.
        c.reported = true;
        if (word == "color") in >> c.color >> c.color_args[0] >> c.color_args[1] >> c.color_args[2];
        if (word == "grayn") in >> c.grayn;
        if (word == "trc") in >> c.trc >> c.trc_args[0] >> c.trc_args[1] >> c.trc_args[2] >> c.trc_args[3];
    }
    return c;
}

struct Outcome {
    Counts counts;
    std::vector<uint8_t> grey;  // page 0
};

// Runs one job in a folder of its own and reads the results back. The counts must be read before
// returning, because the folder is deleted with `folder`. The checks are EXPECT since ASSERT needs
// a function returning void.
Outcome run_with(Kelvo kelvo, const JobSettings& job) {
    JobFolder folder(kelvo);
    const JobRun run = run_job(folder, fixture(Fixture::Sample), job, {},
                               {"KELVO_TEST_COUNTS=" + folder.path("counts.txt")});
    EXPECT_TRUE(run.peer.finished);
    Outcome out;
    const PxlStream parsed = read_print_stream(run.peer.stream());
    EXPECT_TRUE(parsed.ok) << parsed.error;
    // Without a page the raster stays empty, and the callers' comparisons then fail on size.
    if (!parsed.pages.empty()) out.grey = parsed.pages[0].grey;
    out.counts = read_counts(folder.path("counts.txt"));
    return out;
}

// The sample's first page on a small raster; its second page has none, so
// that every call counted is one of the first page's pixels.
JobSettings small_page_job() {
    JobSettings job;
    job.wCopies = 1;
    job.pages = {table_page(13, 11, 1480, 2100), table_page(23, 9, 2100, 2970)};
    return job;
}

// Rendered on the first call and shared by the later tests in the same process.
const std::vector<uint8_t>& reference() {
    static const std::vector<uint8_t> r = reference_grey_page(fixture(Fixture::Sample), 0, kW, kH, true);
    return r;
}

TEST(ColorLibrary, AllAdjustValuesZeroCallNothing) {
    const Outcome out = run_with(Kelvo::Full, small_page_job());
    // Zero counts prove something only if the library wrote a report.
    ASSERT_TRUE(out.counts.reported) << "the library was not loaded";
    EXPECT_EQ(out.counts.color, 0u);
    EXPECT_EQ(out.counts.grayn, 0u);
    EXPECT_EQ(out.counts.trc, 0u);
    EXPECT_EQ(raster_mismatch(out.grey, reference(), kW), "");
}

TEST(ColorLibrary, ColourStepOncePerPixelFeedsTheGreyValue) {
    JobSettings job = small_page_job();
    job.cColorAdjust1 = 10;  // the test library makes every pixel 138, 138, 138
    job.cColorAdjust2 = -2;
    job.cColorAdjust3 = 3;
    const Outcome out = run_with(Kelvo::Full, job);
    EXPECT_EQ(out.counts.color, static_cast<unsigned long>(kW) * kH);
    EXPECT_EQ(out.counts.color_args[0], 10);
    EXPECT_EQ(out.counts.color_args[1], -2);
    EXPECT_EQ(out.counts.color_args[2], 3);
    EXPECT_EQ(out.counts.grayn, 0u);
    EXPECT_EQ(out.counts.trc, 0u);
    // Needed before all_of, which is true for an empty raster.
    ASSERT_EQ(out.grey.size(), static_cast<size_t>(kW) * kH);
    EXPECT_TRUE(std::all_of(out.grey.begin(), out.grey.end(), [](uint8_t g) { return g == 138; }));
}

// Either setting alone must start the tone step. The first pass sets only byGrayAdjust and expects
// 0 as first argument; the second sets only byEconoMode and expects 200, which would arrive as -56
// if taken as a signed byte.
TEST(ColorLibrary, ToneStepOncePerPixelForEconoModeOrGrayAdjust) {
    for (int econo : {0, 1}) {
        JobSettings job = small_page_job();
        job.byEconoMode = static_cast<uint8_t>(econo ? 200 : 0);
        job.byGrayAdjust = static_cast<uint8_t>(econo ? 0 : 1);
        job.cAdjustKLow = -3;
        job.cAdjustKMid = 5;
        job.cAdjustKHigh = -128;
        const Outcome out = run_with(Kelvo::Full, job);
        EXPECT_EQ(out.counts.trc, static_cast<unsigned long>(kW) * kH);
        EXPECT_EQ(out.counts.trc_args[0], econo ? 200 : 0);
        EXPECT_EQ(out.counts.trc_args[1], -3);
        EXPECT_EQ(out.counts.trc_args[2], 5);
        EXPECT_EQ(out.counts.trc_args[3], -128);
        EXPECT_EQ(out.counts.color, 0u);
        ASSERT_EQ(out.grey.size(), reference().size());
        size_t wrong = 0;
        // The subtraction is done in int, so a reference pixel of 255 must come out as 0 and one
        // of 0 as 255.
        for (size_t i = 0; i < out.grey.size(); ++i) wrong += out.grey[i] != 255 - reference()[i];
        EXPECT_EQ(wrong, 0u) << "pixels not inverted by the tone step";
    }
}

// The colour step depends on this entry point being present, although the full library's run
// counts no call to it.
TEST(ColorLibrary, WithoutGrayAdjustmentNNoColourStep) {
    JobSettings job = small_page_job();
    job.cColorAdjust1 = 10;
    const Outcome out = run_with(Kelvo::NoGrayAdjustmentN, job);
    ASSERT_TRUE(out.counts.reported) << "the library was not loaded";
    EXPECT_EQ(out.counts.color, 0u);
    EXPECT_EQ(raster_mismatch(out.grey, reference(), kW), "");
}

// Both settings ask for a step, yet the pixels must equal the plain render.
TEST(ColorLibrary, WithoutLibraryEconoModeChangesNothing) {
    JobSettings job = small_page_job();
    job.byEconoMode = 1;
    job.cColorAdjust1 = 10;
    const Outcome out = run_with(Kelvo::None, job);
    EXPECT_FALSE(out.counts.reported);
    EXPECT_EQ(raster_mismatch(out.grey, reference(), kW), "");
}

}  // namespace
}  // namespace dravlin::test

// The sheet plan file: written so that it reads back exactly, and every
// field checked as it is read; a job with a plan through the real program.
#include "jobinfo/sheet_plan.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/text.h"
#include "support/job_run.h"
#include "support/print_stream.h"
#include "support/reference_job.h"
#include "support/test_files.h"

namespace dravlin {
namespace {

// The matrix is compared only for placements that are not plain, since a plain one is written
// without it. memcmp asks for identical bits, so a rounded number counts as different.
bool same(const Placement& a, const Placement& b) {
    return a.page == b.page && a.plain == b.plain && a.clip == b.clip && a.clip_box == b.clip_box &&
           (a.plain || std::memcmp(a.matrix, b.matrix, sizeof a.matrix) == 0);
}

TEST(SheetPlan, ReadsBackWhatItWrote) {
    Placement plain;
    plain.page = 2;
    plain.plain = true;
    Placement placed;
    placed.page = 0;
    // 1/3 and 12.000000000000002 are lost if printed with too few digits; 17 significant digits
    // are enough to bring any double back exactly.
    const double m[6] = {1.0 / 3, 0, 0, 1.0 / 3, 12.000000000000002, -0.1};
    std::copy(m, m + 6, placed.matrix);
    placed.clip = true;
    Placement cut = placed;
    // cut keeps clip set from placed and adds a box, so clipping is covered both with and without
    // one.
    cut.clip_box = std::array<double, 4>{3.25, 0, 588.0625, 841.89};
    // The second sheet has neither cells nor borders and must come back as a sheet, not be
    // dropped.
    const std::vector<SheetPlan> sheets = {{{plain, placed, cut}, {{10, 20, 300.5, 400, 0.25}}}, {}};
    std::vector<SheetPlan> read;
    std::string error;
    ASSERT_TRUE(parse_sheet_plan(sheet_plan_text(sheets), &read, &error)) << error;
    ASSERT_EQ(read.size(), 2u);
    ASSERT_EQ(read[0].cells.size(), 3u);
    EXPECT_TRUE(same(read[0].cells[0], plain));
    EXPECT_TRUE(same(read[0].cells[1], placed));
    EXPECT_TRUE(same(read[0].cells[2], cut));
    ASSERT_EQ(read[0].borders.size(), 1u);
    EXPECT_EQ(read[0].borders[0].x1, 300.5);
    EXPECT_EQ(read[0].borders[0].line_width, 0.25);
    EXPECT_TRUE(read[1].cells.empty() && read[1].borders.empty());
}

TEST(SheetPlan, WhatIsNoPlanIsRefusedNamingTheLine) {
    const std::string head = "dravlin-sheets 1\nsheet\n";
    const struct {
        std::string text;
        const char* line;
    } cases[] = {
        {"", "line 0"},
        {"dravlin-sheets 2\nsheet\n", "line 1"},
        {"dravlin-sheets 1\npage 1 plain\n", "line 2"},
        {head + "page 0 plain\n", "line 3"},
        {head + "page -1 plain\n", "line 3"},
        {head + "page x plain\n", "line 3"},
        {head + "page 1\n", "line 3"},
        {head + "page 1 1 0 0 1 0\n", "line 3"},
        {head + "page 1 1 0 0 1 0 0 cut\n", "line 3"},
        {head + "page 1 1 0 0 1 0 0 clip 0 0 10\n", "line 3"},
        {head + "page 1 1 0 0 1 0 0 clip 10 0 0 10\n", "line 3"},
        {head + "page 1 1 0 0 1 0 0 cut 0 0 10 10\n", "line 3"},
        {head + "page 1 nan 0 0 1 0 0\n", "line 3"},
        {head + "page 1 1e400 0 0 1 0 0\n", "line 3"},
        {head + "page 1 1001 0 0 1 0 0\n", "line 3"},
        {head + "page 1 1 0 0 1 2e6 0\n", "line 3"},
        {head + "page 1 1 0 0 1 0x10 0\n", "line 3"},
        {head + "page 99999999999 plain\n", "line 3"},
        {head + "border 0 0 10 10 0\n", "line 3"},
        {head + "border 0 0 10 10\n", "line 3"},
        {head + "tile 1\n", "line 3"},
    };
    for (const auto& c : cases) {
        std::vector<SheetPlan> read;
        std::string error;
        EXPECT_FALSE(parse_sheet_plan(c.text, &read, &error)) << c.text;
        // rfind with position 0 looks for a match at the start alone, so the message has to begin
        // with the line.
        EXPECT_EQ(error.rfind(c.line, 0), 0u) << c.text << ": " << error;
        // A refused plan must leave no sheets behind, not even those read before the bad line.
        EXPECT_TRUE(read.empty());
    }
    std::string crowded = head;
    // The <= adds one item more than the limit: 65 where 64 are allowed.
    for (size_t i = 0; i <= kMaxSheetItems; ++i) crowded += "page 1 plain\n";
    std::vector<SheetPlan> read;
    std::string error;
    EXPECT_FALSE(parse_sheet_plan(crowded, &read, &error));
    EXPECT_NE(error.find("more than 64 items on a sheet"), std::string::npos) << error;
}

TEST(SheetPlan, OnlyARegularFileOfItsSizeIsRead) {
    test::TempFolder folder;
    std::vector<SheetPlan> read;
    std::string error;
    const std::string fifo = folder.file("fifo");
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a loader
    // that opened it that way would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(load_sheet_plan(platform::utf8_to_utf16(fifo).c_str(), &read, &error));
    const std::string large = folder.file("large");
    test::write_file(large, "dravlin-sheets 1\n");
    // truncate extends the file with zero bytes to one byte over the limit without writing 64 MiB.
    // The valid first line stays, and the message check below makes sure that size is the reason
    // given.
    ASSERT_EQ(truncate(large.c_str(), static_cast<off_t>(kMaxPlanBytes) + 1), 0);
    EXPECT_FALSE(load_sheet_plan(platform::utf8_to_utf16(large).c_str(), &read, &error));
    EXPECT_NE(error.find("larger than 64 MiB"), std::string::npos) << error;
}

// The program prints the plan's sheets, each on its page record's paper; a
// plan it cannot read sends nothing, and one that names a page the
// document has not fails that sheet.
TEST(SheetPlan, TheProgramPrintsThePlansSheets) {
    JobSettings job = test::a4_letter_job(2);
    {
        test::JobFolder folder;
        // The second sheet of this plan is empty and still has to come out as a page, which makes
        // two pages.
        const test::JobRun run = test::run_job(folder, test::fixture(test::Fixture::Sample), job, {}, {},
                                               "dravlin-sheets 1\nsheet\npage 2 plain\nsheet\n");
        ASSERT_TRUE(run.exited);
        EXPECT_TRUE(run.peer.finished);
        const test::PxlStream parsed = test::read_print_stream(run.peer.stream());
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(parsed.pages.size(), 2u);
    }
    {
        test::JobFolder folder;
        // The plan is refused before anything is sent, so the stream must be empty and not merely
        // lack pages.
        const test::JobRun run =
            test::run_job(folder, test::fixture(test::Fixture::Sample), job, {}, {}, "not a plan\n");
        ASSERT_TRUE(run.exited);
        EXPECT_FALSE(run.peer.finished);
        EXPECT_TRUE(run.peer.stream().empty());
    }
    {
        test::JobFolder folder;
        // The first sheet is good and the second names page 3, so the failure comes after printing
        // has begun.
        const test::JobRun run = test::run_job(folder, test::fixture(test::Fixture::Sample), job, {}, {},
                                               "dravlin-sheets 1\nsheet\npage 1 plain\nsheet\npage 3 plain\n");
        ASSERT_TRUE(run.exited);
        EXPECT_FALSE(run.peer.finished);
        // What was sent must still parse as a complete stream holding the one good sheet, although
        // the job does not count as finished.
        const test::PxlStream parsed = test::read_print_stream(run.peer.stream());
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(parsed.pages.size(), 1u);
    }
}

}  // namespace
}  // namespace dravlin

// The whole program on the project's own XPS documents: the stream the peer
// receives, page by page, against an independent render of the same pages;
// damaged documents; pages past the document and without raster; the
// document name.
#include <algorithm>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "support/fixtures.h"
#include "support/job_run.h"
#include "support/print_stream.h"
#include "support/reference_job.h"

namespace dravlin::test {
namespace {

constexpr int kA4W = 4960;

class Document : public ::testing::TestWithParam<Fixture> {};

TEST_P(Document, StreamHasEveryPageAndTheReferencePixels) { expect_stream_matches_reference(fixture(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Fixtures, Document,
                         ::testing::Values(Fixture::Sample, Fixture::A4Landscape, Fixture::A5Pages,
                                           Fixture::Custom150x180mm));

// Damaged files end the job without "RenderJobFinish": those that fail to
// open or fail on their first page send nothing at all.
class BrokenFile : public ::testing::TestWithParam<Fixture> {};

TEST_P(BrokenFile, PipeClosesWithNothingSent) {
    expect_nothing_sent(fixture(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BrokenFile,
                         ::testing::Values(Fixture::Empty, Fixture::TruncatedZip, Fixture::ZipNotXps,
                                           Fixture::MalformedPage));

TEST(BrokenFile, MissingSecondPageClosesTheSessionWithoutFinish) {
    JobFolder folder;
    const JobRun run = run_job(folder, fixture(Fixture::MissingPagePart), a4_letter_job(4));
    ASSERT_TRUE(run.exited);
    EXPECT_FALSE(run.peer.finished);
    EXPECT_TRUE(run.peer.broken);
    const PxlStream parsed = read_print_stream(run.peer.stream());
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.pages.size(), 1u);  // page 0 only
    ASSERT_GE(parsed.ops.size(), 3u);
    EXPECT_EQ(parsed.ops[parsed.ops.size() - 3].tag, pxl::kEndPage);
    EXPECT_EQ(parsed.ops[parsed.ops.size() - 2].tag, pxl::kCloseDataSource);
    EXPECT_EQ(parsed.ops.back().tag, pxl::kEndSession);
    EXPECT_EQ(parsed.trailer, "\x1B%-12345X@PJL EOJ\r\n\x1B%-12345X");
}

TEST(JobRenderer, UnreadableSettingsSendNothing) {
    JobFolder folder;
    JobSettings job = a4_letter_job(0);  // a job record without page records
    const JobRun run = run_job(folder, fixture(Fixture::Sample), job);
    ASSERT_TRUE(run.exited);
    EXPECT_FALSE(run.peer.finished);
    EXPECT_TRUE(run.peer.messages.empty());
}

// Page records beyond the document: blank pages of their own sizes. Table
// rows 23 to 28: begin and end, no image.
TEST(JobRenderer, PagesPastTheDocumentAndPagesWithoutRaster) {
    JobFolder folder;
    JobSettings job = a4_letter_job(1);
    job.pages.push_back(table_page(23, 9, 2100, 2970));
    job.pages.push_back(table_page(13, 11, 1480, 2100));  // 2368 x 3584
    PageSettings custom;  // 5100 rounded up to 5120 x 6600
    custom.dmPaperSize = 1100;
    custom.width = 2159;
    custom.height = 2794;
    job.pages.push_back(custom);
    job.wCopies = 2;
    const JobRun run = run_job(folder, fixture(Fixture::Sample), job);
    ASSERT_TRUE(run.peer.finished);
    const PxlStream parsed = read_print_stream(run.peer.stream());
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const std::vector<PxlPage>& pages = parsed.pages;
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[0].width, kA4W);
    EXPECT_TRUE(pages[1].image_y.empty());
    EXPECT_EQ(pages[2].width, 2368);
    EXPECT_EQ(pages[2].height, 3584);
    EXPECT_EQ(pages[3].width, 5120);
    EXPECT_EQ(pages[3].height, 6600);
    for (int i : {2, 3}) {
        EXPECT_TRUE(std::all_of(pages[i].grey.begin(), pages[i].grey.end(), [](uint8_t g) { return g == 255; }));
        EXPECT_EQ(pages[i].image_y.size(), static_cast<size_t>((pages[i].height + 511) / 512));
    }
    for (const PxlPage& p : pages) EXPECT_EQ(p.copies, 2);
}

// The PJL DOCU line carries a name of 64 characters whole and cuts a longer
// one to 63.
TEST(JobRenderer, DocumentNameCut) {
    for (size_t length : {64u, 65u, 257u}) {
        JobFolder folder;
        JobSettings job;
        job.wCopies = 1;
        job.pages.assign(2, table_page(23, 9, 2100, 2970));  // no raster: quick
        std::u16string name;
        for (size_t i = 0; i < length; ++i) name += static_cast<char16_t>(u'a' + i % 26);
        job.szDocName = name;
        const JobRun run = run_job(folder, fixture(Fixture::Sample), job);
        ASSERT_TRUE(run.peer.finished);
        const std::string expected = platform::utf16_to_utf8(name.substr(0, length > 64 ? 63 : length));
        EXPECT_NE(run.peer.stream().find("@PJL SET JOBATTR=\"DOCU:" + expected + "\"\r\n"), std::string::npos)
            << length;
    }
}

}  // namespace
}  // namespace dravlin::test

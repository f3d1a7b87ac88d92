// The whole program on real XPS files: the stream the peer receives, page by
// page, against an independent render of the same pages.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "platform/xps_document.h"
#include "support/job_run.h"
#include "support/print_stream.h"
#include "support/reference_render.h"

namespace dravlin::test {
namespace {

namespace fs = std::filesystem;

// The good corpus files, by name.
std::vector<std::string> corpus_names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(DRAVLIN_CORPUS_DIR)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".xps" || ext == ".oxps")) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

int document_pages(const std::string& path) {
    const std::u16string p = platform::utf8_to_utf16(path);
    auto doc = platform::XpsDocument::open(p.c_str());
    return doc ? doc->page_count() : -1;
}

constexpr int kA4W = 4960, kA4H = 7168, kLetterW = 5120, kLetterH = 6600;
constexpr int kPixelPages = 2;  // pages compared pixel by pixel per file

// A4 on even pages, Letter on odd ones.
JobSettings a4_letter_job(int pages) {
    JobSettings job;
    job.wCopies = 1;
    job.szDocName = u"corpus";
    job.szOwnerName = u"tester";
    for (int i = 0; i < pages; ++i) job.pages.push_back(i % 2 == 0 ? a4_page() : letter_page());
    return job;
}

class CorpusFile : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusFile, StreamHasEveryPageAndTheReferencePixels) {
    const std::string xps = corpus_file(GetParam());
    const int pages = document_pages(xps);
    ASSERT_GT(pages, 0);
    JobFolder folder;
    const JobRun run = run_job(folder, xps, a4_letter_job(pages));
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_TRUE(run.peer.finished);
    const std::string stream = run.peer.stream();
    const PxlStream parsed = read_print_stream(stream);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.trailer, "\x1B%-12345X@PJL EOJ\r\n\x1B%-12345X");
    const std::vector<PxlPage>& got = parsed.pages;
    ASSERT_EQ(got.size(), static_cast<size_t>(pages));
    for (int i = 0; i < pages; ++i) {
        const int W = i % 2 == 0 ? kA4W : kLetterW;
        const int H = i % 2 == 0 ? kA4H : kLetterH;
        SCOPED_TRACE("page " + std::to_string(i));
        EXPECT_EQ(got[i].copies, 1);
        EXPECT_EQ(got[i].width, W);
        EXPECT_EQ(got[i].height, H);
        ASSERT_EQ(got[i].grey.size(), static_cast<size_t>(W) * H);
    }
    const int compared = std::min(pages, kPixelPages);
    std::vector<std::vector<uint8_t>> reference;
    for (int i = 0; i < compared; ++i) {
        const bool a4 = i % 2 == 0;
        reference.push_back(reference_grey_page(xps, i, a4 ? kA4W : kLetterW, a4 ? kA4H : kLetterH, true));
        EXPECT_EQ(raster_mismatch(got[i].grey, reference[i], a4 ? kA4W : kLetterW), "") << "page " << i;
    }
#ifdef PXLINSPECT_BIN
    // The independent checker: the whole stream, then the first pages'
    // rasters (a stream cut after their EndPage and closed) against the
    // reference render.
    const std::string file = folder.path("stream.pxl");
    std::ofstream(file, std::ios::binary) << stream;
    const std::string summary = folder.path("summary.txt");
    ASSERT_EQ(std::system(("'" PXLINSPECT_BIN "' --summary '" + file + "' > '" + summary + "' 2>&1").c_str()), 0)
        << read_file(summary);
    std::istringstream lines(read_file(summary));
    std::string line;
    int listed = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("page ", 0) != 0) continue;
        const bool a4 = listed % 2 == 0;
        const std::string size = std::to_string(a4 ? kA4W : kLetterW) + "x" + std::to_string(a4 ? kA4H : kLetterH);
        EXPECT_NE(line.find(": " + size + " raster, copies 1"), std::string::npos) << line;
        ++listed;
    }
    EXPECT_EQ(listed, pages);

    size_t cut = 0;
    int ended = 0;
    for (const pxl::Item& op : parsed.ops) {
        if (op.tag == pxl::kEndPage && ++ended == compared) cut = item_end(op);
    }
    ASSERT_GT(cut, 0u);
    const std::string first_pages = folder.path("first.pxl");
    std::ofstream(first_pages, std::ios::binary) << stream.substr(0, cut) << "\x49\x42" << parsed.trailer;
    const std::string pgm = folder.path("pgm");
    ASSERT_EQ(std::system(("'" PXLINSPECT_BIN "' --pgm '" + pgm + "' '" + first_pages + "' > /dev/null 2>&1").c_str()), 0);
    for (int i = 0; i < compared; ++i) {
        SCOPED_TRACE("page " + std::to_string(i));
        const int W = i % 2 == 0 ? kA4W : kLetterW;
        const int H = i % 2 == 0 ? kA4H : kLetterH;
        const std::string image = read_file(pgm + "/page-" + std::to_string(i + 1) + ".pgm");
        const std::string head = "P5\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
        ASSERT_EQ(image.compare(0, head.size(), head), 0) << "unexpected PGM header";
        const std::vector<uint8_t> decoded(image.begin() + static_cast<long>(head.size()), image.end());
        EXPECT_EQ(raster_mismatch(decoded, reference[i], W), "") << "as pxlinspect decodes it";
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusFile, ::testing::ValuesIn(corpus_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// Damaged files end the job without "RenderJobFinish": those that fail to
// open or fail on their first page send nothing at all.
class BrokenFile : public ::testing::TestWithParam<std::string> {};

TEST_P(BrokenFile, PipeClosesWithNothingSent) {
    JobFolder folder;
    const JobRun run = run_job(folder, corpus_file("broken/" + GetParam()), a4_letter_job(1));
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.peer.connected);
    EXPECT_TRUE(run.peer.broken);
    EXPECT_FALSE(run.peer.finished);
    EXPECT_TRUE(run.peer.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Corpus, BrokenFile,
                         ::testing::Values("empty.xps", "truncated-zip.xps", "zip-not-xps.xps",
                                           "malformed-page-xml.xps", "corrupt-page-data.xps"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(BrokenFile, MissingSecondPageClosesTheSessionWithoutFinish) {
    JobFolder folder;
    const JobRun run = run_job(folder, corpus_file("broken/missing-page-part.xps"), a4_letter_job(4));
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
    const JobRun run = run_job(folder, corpus_file("tiger-a4.xps"), job);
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
    const JobRun run = run_job(folder, corpus_file("tiger-a4.xps"), job);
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
        JobSettings job = a4_letter_job(1);
        job.pages[0] = table_page(23, 9, 2100, 2970);  // no raster: quick
        std::u16string name;
        for (size_t i = 0; i < length; ++i) name += static_cast<char16_t>(u'a' + i % 26);
        job.szDocName = name;
        const JobRun run = run_job(folder, corpus_file("tiger-a4.xps"), job);
        ASSERT_TRUE(run.peer.finished);
        const std::string expected = platform::utf16_to_utf8(name.substr(0, length > 64 ? 63 : length));
        EXPECT_NE(run.peer.stream().find("@PJL SET JOBATTR=\"DOCU:" + expected + "\"\r\n"), std::string::npos)
            << length;
    }
}

}  // namespace
}  // namespace dravlin::test

/*
 * Runs the real program on an XPS file with a peer on the receiving end and judges it by what the
 * peer got. The matching-stream check counts the document's pages, builds a job with as many page
 * records, parses the received stream and compares the first rasters with a separate render. Where
 * PXLINSPECT_BIN is defined, the same stream also goes through that external tool. Page sizes
 * follow from the parity of the page index throughout, so the job, the parser checks and the
 * renders must agree on it.
 */
#include "support/reference_job.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "raster/xps_document.h"
#include "support/job_run.h"
#include "support/print_stream.h"
#include "support/reference_render.h"
#include "support/test_files.h"

namespace dravlin::test {

namespace {

constexpr int kA4W = 4960, kA4H = 7168, kLetterW = 5120, kLetterH = 6600;
// Two takes in one A4 and one Letter page, since the sizes alternate.
constexpr int kPixelPages = 2;  // pages compared pixel by pixel per file

}  // namespace

JobSettings a4_letter_job(int pages) {
    JobSettings job;
    job.wCopies = 1;
    job.szDocName = u"reference";
    job.szOwnerName = u"tester";
    for (int i = 0; i < pages; ++i) job.pages.push_back(i % 2 == 0 ? a4_page() : letter_page());
    return job;
}

// The caller's test for more than 0 pages stops both a document that does not open (-1) and an
// empty one (0).
int document_pages(const std::string& path) {
    const std::u16string p = platform::utf8_to_utf16(path);
    auto doc = raster::XpsDocument::open(p.c_str());
    return doc ? doc->page_count() : -1;
}

// A failed ASSERT leaves this function but not the test that called it.
void expect_stream_matches_reference(const std::string& xps) {
    const int pages = document_pages(xps);
    ASSERT_GT(pages, 0) << xps;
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
    // Has to stop on a mismatch, because the loops below index got by page number.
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
    // The temporary stream is closed at the end of this statement, so the file is whole before the
    // tool opens it.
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
    // Finds where the last compared page ends. With 5 pages and 2 compared, cut is set at the
    // second EndPage and later ones leave it alone; with too few it stays 0.
    for (const pxl::Item& op : parsed.ops) {
        if (op.tag == pxl::kEndPage && ++ended == compared) cut = item_end(op);
    }
    ASSERT_GT(cut, 0u);
    const std::string first_pages = folder.path("first.pxl");
    // The cut drops the stream's own ending, so two closing bytes and the parsed trailer are put
    // back.
    std::ofstream(first_pages, std::ios::binary) << stream.substr(0, cut) << "\x49\x42" << parsed.trailer;
    const std::string pgm = folder.path("pgm");
    ASSERT_EQ(std::system(("'" PXLINSPECT_BIN "' --pgm '" + pgm + "' '" + first_pages + "' > /dev/null 2>&1").c_str()), 0);
    for (int i = 0; i < compared; ++i) {
        SCOPED_TRACE("page " + std::to_string(i));
        const int W = i % 2 == 0 ? kA4W : kLetterW;
        const int H = i % 2 == 0 ? kA4H : kLetterH;
        const std::string image = read_file(pgm + "/page-" + std::to_string(i + 1) + ".pgm");
        const std::string head = "P5\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
        // An image shorter than the header fails here too, which keeps the offset from begin()
        // below in range. For A4 the header is 17 bytes.
        ASSERT_EQ(image.compare(0, head.size(), head), 0) << "unexpected PGM header";
        const std::vector<uint8_t> decoded(image.begin() + static_cast<long>(head.size()), image.end());
        EXPECT_EQ(raster_mismatch(decoded, reference[i], W), "") << "as pxlinspect decodes it";
    }
#endif
}

void expect_nothing_sent(const std::string& xps) {
    JobFolder folder;
    const JobRun run = run_job(folder, xps, a4_letter_job(1));
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exit_code, 0);
    // An empty message list would also fit a peer that never connected, so the connection and its
    // break are checked as well.
    EXPECT_TRUE(run.peer.connected);
    EXPECT_TRUE(run.peer.broken);
    EXPECT_FALSE(run.peer.finished);
    EXPECT_TRUE(run.peer.messages.empty());
}

}  // namespace dravlin::test

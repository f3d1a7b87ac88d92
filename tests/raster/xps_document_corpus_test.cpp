// The XPS document and its pages drawn in bands, on the test corpus: every
// file's page count, the damaged files, and drawn bands of pages of many
// kinds against the plain reference render.
#include "raster/xps_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"
#include "raster/indexed_zip.h"
#include "support/fixtures.h"
#include "support/reference_render.h"
#include "support/render_checks.h"

namespace dravlin::raster {
namespace {

// A null result means the file was refused, which the callers test for. The UTF-16 string is a
// temporary, but it lives until the whole expression ends, so the pointer from c_str() holds for
// the duration of the call.
std::unique_ptr<XpsDocument> open_corpus(const std::string& name) {
    return XpsDocument::open(platform::utf8_to_utf16(test::corpus_file(name)).c_str());
}

class XpsDocumentCorpus : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test's body from running at all, so a machine without the
        // corpus reports these tests as skipped, not failed.
        if (!test::corpus_available()) GTEST_SKIP() << "no test corpus in " << test::corpus_dir();
    }
};

struct CorpusFile {
    const char* name;
    // Counts the pages of the whole file. Where a file holds several documents their pages are
    // added together, as with the 13 pages of four-documents-13pages-text.xps.
    int pages;
};

const CorpusFile kCorpus[] = {
    {"brochure-3pages-opacity.xps", 3},
    {"bzip2-manual-a5-8pages.xps", 8},
    {"charts-3pages-png-opacitymask.xps", 3},
    {"chocolate-4pages-custom-landscape.xps", 4},
    {"colour-circle-a4.xps", 1},
    {"colour-photos-5pages-letter.xps", 5},
    {"ecg-chart-a4-landscape.xps", 1},
    {"envelope-dl-landscape.xps", 1},
    {"form-3pages-784x1024.xps", 3},
    {"four-documents-13pages-text.xps", 13},
    {"gdb-refcard-rotated-a4-stored.xps", 2},
    {"memoir-150x180mm-9pages.xps", 9},
    {"mime-spec-17pages-bitmaptext.xps", 17},
    {"minbar-3pages-structure-signature.xps", 3},
    {"minbar-brushes-gradients.xps", 1},
    {"minbar-menu-gradients.oxps", 1},
    {"minbar-menu-gradients.xps", 1},
    {"minbar-office-utf16-opacitymask.xps", 1},
    {"minbar-paths-geometries.xps", 1},
    {"minbar-photo-slide-landscape.oxps", 1},
    {"minbar-photo-slide-landscape.xps", 1},
    {"minbar-transforms-clipping.xps", 1},
    {"music-orchestra-a4.xps", 1},
    {"music-strip-210x70mm.xps", 1},
    {"r-intro-22pages-letter.xps", 22},
    {"refcard-legal-landscape.xps", 3},
    {"report-33pages-letter.xps", 33},
    {"slides-128x96mm-flattened.xps", 31},
    {"slides-3pages-10x7.5in-utf16.xps", 3},
    {"spec-2pages-docstructure.xps", 2},
    {"three-documents-mixed-sizes.xps", 5},
    {"tiger-a4.xps", 1},
    {"tiger-letter-minimal.xps", 1},
    {"two-documents-6pages.xps", 6},
};

TEST_F(XpsDocumentCorpus, CountsThePagesOfEveryDocumentOfTheSequence) {
    for (const CorpusFile& file : kCorpus) {
        auto doc = open_corpus(file.name);
        // ASSERT ends the loop at the first file that does not open, as the next line needs the
        // document. A wrong count only gets an EXPECT, so the files after it are still checked.
        ASSERT_NE(doc, nullptr) << file.name;
        EXPECT_EQ(doc->page_count(), file.pages) << file.name;
    }
}

// The probe reads a page's markup only to its FixedPage start tag: every
// page's size is the one its whole markup gives (UTF-16 pages, which are
// read whole, among them). Of the damaged files, a missing part fails alike;
// markup broken past the tag is found only when the page is read whole.
TEST_F(XpsDocumentCorpus, EveryPageIsSizedFromItsHeadAsFromItsWholeMarkup) {
    struct Sized {
        bool ok = false;
        float width = 0;
        float height = 0;
    };
    auto size = [](const XpsDocument& doc, int page, bool heads) {
        Sized s;
        if (heads) {
            const PageHeadsOnly only;
            s.ok = doc.page_size(page, &s.width, &s.height);
        } else {
            s.ok = doc.page_size(page, &s.width, &s.height);
        }
        return s;
    };
    for (const CorpusFile& file : kCorpus) {
        auto doc = open_corpus(file.name);
        ASSERT_NE(doc, nullptr) << file.name;
        for (int page = 0; page < doc->page_count(); ++page) {
            const Sized head = size(*doc, page, true);
            const Sized whole = size(*doc, page, false);
            EXPECT_TRUE(head.ok && whole.ok) << file.name << " page " << page + 1;
            EXPECT_EQ(head.width, whole.width) << file.name << " page " << page + 1;
            EXPECT_EQ(head.height, whole.height) << file.name << " page " << page + 1;
        }
    }
    auto missing = open_corpus("broken/missing-page-part.xps");
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(size(*missing, 1, true).ok);
    EXPECT_FALSE(size(*missing, 1, false).ok);
    auto malformed = open_corpus("broken/malformed-page-xml.xps");
    ASSERT_NE(malformed, nullptr);
    EXPECT_TRUE(size(*malformed, 0, true).ok);
    EXPECT_FALSE(size(*malformed, 0, false).ok);
}

TEST_F(XpsDocumentCorpus, DamagedFilesAreRefusedOrFailOnTheirBadPage) {
    struct Damaged {
        const char* name;
        // When this is false the file must be refused, and the two fields below are not looked at.
        bool opens;
        int pages;
        int bad_page;  // -1: none
    };
    const Damaged cases[] = {
        {"broken/empty.xps", false, 0, -1},
        {"broken/truncated-zip.xps", false, 0, -1},
        {"broken/zip-not-xps.xps", false, 0, -1},
        {"broken/missing-page-part.xps", true, 4, 1},
        {"broken/malformed-page-xml.xps", true, 1, 0},
        {"broken/corrupt-page-data.xps", true, 1, 0},
    };
    // Shared by all the files, so a page that fails must leave the painter fit for the next one.
    // In missing-page-part.xps page 1 fails, and pages 2 and 3 still have to come out of the same
    // painter.
    BandPainter painter;
    for (const Damaged& c : cases) {
        auto doc = open_corpus(c.name);
        ASSERT_EQ(doc != nullptr, c.opens) << c.name;
        if (!doc) continue;
        EXPECT_EQ(doc->page_count(), c.pages) << c.name;
        for (int page = 0; page < doc->page_count(); ++page) {
            std::string why;
            // An empty raster is how grey_of_page reports a page it could not draw.
            const bool drawn = !test::grey_of_page(*doc, page, 4960, 7168, painter, &why).empty();
            // Holds in both directions: the bad page must fail and its neighbours must draw. For
            // missing-page-part.xps that is true, false, true, true over pages 0 to 3.
            EXPECT_EQ(drawn, page != c.bad_page) << c.name << " page " << page << ": " << why;
        }
    }
}

TEST_F(XpsDocumentCorpus, DrawnBandsEqualTheReferenceRender) {
    struct Page {
        const char* name;
        int page;
        int W, H;
    };
    // One painter for all of them, each band drawn over stale bytes.
    const Page pages[] = {
        {"tiger-letter-minimal.xps", 0, 5120, 6600},
        {"bzip2-manual-a5-8pages.xps", 2, 3520, 4960},     // narrower than the target
        {"two-documents-6pages.xps", 5, 5120, 6600},       // landscape page, portrait raster: turned
        {"charts-3pages-png-opacitymask.xps", 1, 6496, 4512},  // landscape raster, wider than the target
        {"refcard-legal-landscape.xps", 0, 5120, 8704},    // turned, reaching past the target's bottom
        {"colour-circle-a4.xps", 0, 4960, 7168},
    };
    BandPainter painter;
    for (const Page& p : pages) {
        auto doc = open_corpus(p.name);
        ASSERT_NE(doc, nullptr) << p.name;
        std::string why;
        const std::vector<uint8_t> grey = test::grey_of_page(*doc, p.page, p.W, p.H, painter, &why);
        ASSERT_FALSE(grey.empty()) << p.name << ": " << why;
        // Rendered from the file's path and not from the open document, so nothing that was
        // recorded or drawn above goes into it.
        std::vector<uint8_t> expected = test::reference_grey_page(test::corpus_file(p.name), p.page, p.W, p.H, true);
        ASSERT_FALSE(expected.empty()) << p.name;
        // No tolerance is given: one differing byte fails the page.
        EXPECT_EQ(test::differing(grey, expected), 0u) << p.name << " page " << p.page;
    }
}

}  // namespace
}  // namespace dravlin::raster

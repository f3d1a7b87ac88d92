// The XPS document and its pages drawn in bands, on the project's own
// documents: damaged files, and drawn bands against the plain reference
// render.
#include "raster/xps_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/text.h"
#include "support/fixtures.h"
#include "support/reference_render.h"
#include "support/render_checks.h"
#include "support/test_files.h"
#include "pdf_file.h"
#include "xps_package.h"

namespace dravlin::raster {
namespace {

using test::Fixture;

// Gives null for a file that cannot be opened. The converted path is a temporary that lasts until
// open returns.
std::unique_ptr<XpsDocument> open_path(const std::string& path) { return XpsDocument::open(platform::utf8_to_utf16(path).c_str()); }

TEST(XpsDocument, DamagedFilesAreRefusedOrFailOnTheirBadPage) {
    struct Damaged {
        Fixture file;
        bool opens;
        int pages;
        int bad_page;  // -1: none
    };
    const Damaged cases[] = {
        {Fixture::Empty, false, 0, -1},
        {Fixture::TruncatedZip, false, 0, -1},
        {Fixture::ZipNotXps, false, 0, -1},
        {Fixture::MissingPagePart, true, 4, 1},
        {Fixture::MalformedPage, true, 1, 0},
    };
    // One painter serves every file, so a failed page must not spoil the pages drawn after it,
    // such as pages 2 and 3 of the file whose page 1 is missing.
    BandPainter painter;
    for (const Damaged& c : cases) {
        const std::string path = test::fixture(c.file);
        auto doc = open_path(path);
        // Checks both outcomes: a file expected to be refused fails the test if it opens. The
        // refused ones then leave the loop by the continue below.
        ASSERT_EQ(doc != nullptr, c.opens) << path;
        if (!doc) continue;
        EXPECT_EQ(doc->page_count(), c.pages) << path;
        for (int page = 0; page < doc->page_count(); ++page) {
            std::string why;
            const bool drawn = !test::grey_of_page(*doc, page, 4960, 7168, painter, &why).empty();
            // A damaged page fails alone. With four pages and bad_page 1, pages 0, 2 and 3 must
            // still be drawn, so the fault may not spread to the document.
            EXPECT_EQ(drawn, page != c.bad_page) << path << " page " << page << ": " << why;
        }
    }
}

// Files are told apart by their content, whatever their names: a PDF file
// opens as PDF with its pages sized as MuPDF bounds them (/Rotate applied);
// a file of another kind or an empty one opens as nothing, saying what it
// looked like.
TEST(XpsDocument, FormatsAreToldByContent) {
    test::TempFolder folder("dravlin-formats");
    struct Case {
        std::string name;
        std::string bytes;
        DocumentFormat format;
        int pages;  // -1: does not open
        float width, height;  // of the first page, in points
    };
    // Most names here contradict the bytes, so going by the extension would fail. The two newlines
    // before the PDF header check that it need not be at byte 0, and the rotated Letter page swaps
    // 612 x 792 to 792 x 612.
    const Case cases[] = {
        {"letter.xps", test::read_file(test::fixture(Fixture::PdfSixLetter)), DocumentFormat::Pdf, 6, 612, 792},
        {"rotated.pdf", test::read_file(test::fixture(Fixture::PdfRotatedLetter)), DocumentFormat::Pdf, 1, 792, 612},
        {"junk-first.pdf", "\n\n" + test::read_file(test::fixture(Fixture::PdfTwoA4)), DocumentFormat::Pdf, 2,
         595.28f, 841.89f},
        {"sample.pdf", test::read_file(test::fixture(Fixture::Sample)), DocumentFormat::Xps, 2, 594.75f, 841.5f},
        {"text.xps", "hello\n", DocumentFormat::Unknown, -1, 0, 0},
        {"empty.pdf", "", DocumentFormat::Empty, -1, 0, 0},
        {"broken.pdf", "%PDF-1.4\nnothing here\n", DocumentFormat::Pdf, -1, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file(c.name);
        test::write_file(path, c.bytes);
        std::string why;
        DocumentFormat format = DocumentFormat::Unknown;
        // The format is reported even when no document comes back: broken.pdf is told as Pdf by
        // its header and then fails to open, while empty.pdf gives Empty.
        const auto doc = XpsDocument::open(platform::utf8_to_utf16(path).c_str(), &why, &format);
        EXPECT_EQ(format, c.format) << c.name;
        // A page count of -1 stands for a refusal, so this one comparison covers the files that
        // open and those that do not.
        ASSERT_EQ(doc != nullptr, c.pages >= 0) << c.name << ": " << why;
        if (!doc) {
            EXPECT_FALSE(why.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(doc->format(), c.format) << c.name;
        EXPECT_EQ(doc->page_count(), c.pages) << c.name;
        float width = 0;
        float height = 0;
        ASSERT_TRUE(doc->page_size(0, &width, &height)) << c.name;
        // Sizes are compared to within a point, as they are fractions held in floats and the
        // table's values are rounded.
        EXPECT_NEAR(width, c.width, 1) << c.name;
        EXPECT_NEAR(height, c.height, 1) << c.name;
    }
    // The reason and the format may be left out of the call, and a path that does not exist gives
    // null like any other refusal.
    EXPECT_EQ(XpsDocument::open(u"/nonexistent/file.xps"), nullptr);
}

TEST(PagePicture, BandsEqualTheReferenceRender) {
    struct Page {
        Fixture file;
        int page;
        int W, H;
    };
    // One painter for all of them, each band drawn over stale bytes.
    const Page pages[] = {
        {Fixture::Sample, 0, 4960, 7168},
        {Fixture::A5Pages, 2, 3520, 4960},         // narrower than the target
        {Fixture::Sample, 1, 4960, 7168},          // landscape page, portrait raster: turned
        {Fixture::A4Landscape, 0, 7168, 4960},     // landscape raster, wider than the target
        {Fixture::Custom150x180mm, 1, 5120, 8704}, // reaching past the target's bottom
    };
    // Kept across pages of different raster sizes, from 3520 to 7168 pixels wide, so anything the
    // painter carries over from one page would show in the next.
    BandPainter painter;
    for (const Page& p : pages) {
        const std::string path = test::fixture(p.file);
        auto doc = open_path(path);
        ASSERT_NE(doc, nullptr) << path;
        std::string why;
        const std::vector<uint8_t> grey = test::grey_of_page(*doc, p.page, p.W, p.H, painter, &why);
        ASSERT_FALSE(grey.empty()) << path << ": " << why;
        // The reference is MuPDF's plain render, cut to the target.
        std::vector<uint8_t> expected = test::reference_grey_page(path, p.page, p.W, p.H, true);
        ASSERT_FALSE(expected.empty()) << path;
        EXPECT_EQ(test::differing(grey, expected), 0u) << path << " page " << p.page;
    }
}

// One recorded picture is shared by four threads, each with a painter of its own. This holds the
// rule that drawing does not change the picture, so that workers may draw from it at the same
// time.
TEST(PagePicture, PaintersOnSeveralThreadsDrawTheSamePage) {
    const std::string path = test::fixture(Fixture::A4Landscape);
    auto doc = open_path(path);
    ASSERT_NE(doc, nullptr);
    const int W = 4960, H = 7168;
    std::string why;
    auto picture = PagePicture::record(*doc, 0, W, H, &why);
    ASSERT_TRUE(picture) << why;
    const std::vector<uint8_t> expected = test::reference_grey_page(path, 0, W, H, true);
    ASSERT_FALSE(expected.empty());
    // Sized before the threads start and not changed after, so the elements stay where they are.
    // Each thread writes only its own element, which needs no lock.
    std::vector<std::vector<uint8_t>> greys(4);
    std::vector<std::thread> threads;
    for (auto& grey : greys) {
        // The captured reference stands for the vector's element, not for the loop variable, so it
        // is still good after the loop has moved on.
        threads.emplace_back([&] {
            BandPainter painter;
            std::string failure;
            // The failure text stays in the thread. A painter that fails shows below as a raster
            // that differs from the reference.
            grey = test::grey_of_bands(*picture, W, H, painter, &failure);
        });
    }
    // The rasters may be read only after every thread has been joined, as nothing else orders the
    // writes before the comparison.
    for (std::thread& t : threads) t.join();
    for (const auto& grey : greys) EXPECT_EQ(test::differing(grey, expected), 0u);
}

TEST(PagePicture, BlankPageAndRowsPastTheRasterHaveNoInk) {
    auto blank = PagePicture::blank();
    // A blank picture is made without a width or a height, so a row of any raster has to come back
    // empty. Row 511 is the last of band 0, and row 8399 lies in band 16, which starts at row
    // 8192.
    for (int row : {0, 511, 8399}) EXPECT_TRUE(blank->ink(row).empty());
    for (int band : {0, 16}) EXPECT_FALSE(blank->band_inked(band));
    BandPainter painter;
    // Filled with a marker value so that a single byte written by the painter can be seen.
    std::vector<uint8_t> band(kBandBytes, 0x5C);
    std::string why;
    // Drawing a blank band succeeds and leaves the buffer as it was. A caller therefore cannot
    // count on the buffer being white afterwards and has to go by band_inked or ink.
    ASSERT_TRUE(painter.draw(*blank, 3, band.data(), &why));
    EXPECT_EQ(std::count(band.begin(), band.end(), 0x5C), static_cast<long>(band.size()));

    auto doc = open_path(test::fixture(Fixture::Sample));
    ASSERT_NE(doc, nullptr);
    // With 700 rows the raster ends inside band 1, which runs from 512 to 1023. Row 700 is thus
    // the first one past the raster, though it is still within a band.
    auto short_page = PagePicture::record(*doc, 0, 4960, 700, &why);
    ASSERT_TRUE(short_page) << why;
    EXPECT_TRUE(short_page->ink(700).empty());
    EXPECT_TRUE(short_page->ink(-1).empty());
    // The sample has pages 0 and 1, so 2 is the first index out of range. The result is null and
    // the reason is set.
    EXPECT_FALSE(PagePicture::record(*doc, 2, 4960, 7168, &why));  // past the last page
    EXPECT_EQ(why, "no such page");
}

// Paths of no area are drawn by MuPDF all the same, a pixel of faint ink
// each: their pixels are within the ink spans, and the bands equal the
// reference render.
TEST(PagePicture, PathsOfNoAreaHaveInkWhereMuPDFDrawsThem) {
    const std::string content = "0 g\n12.02 0 0 0 re f\n30 20 0 10 re f\n5 40 20 0 re f\n";
    const std::string path = testing::TempDir() + "no-area.pdf";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const std::string bytes = pdf::file({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 50] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    });
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    auto doc = open_path(path);
    ASSERT_NE(doc, nullptr);
    BandPainter painter;
    std::string why;
    constexpr int kSide = 417;  // 50 points at 600 dpi
    const std::vector<uint8_t> grey = test::grey_of_page(*doc, 0, kSide, kSide, painter, &why);
    ASSERT_FALSE(grey.empty()) << why;
    const std::vector<uint8_t> expected = test::reference_grey_page(path, 0, kSide, kSide, true);
    EXPECT_EQ(test::differing(grey, expected), 0u);
    std::remove(path.c_str());
}

// Each object must lie wholly inside its band, or its pixmaps would count for two of them. The
// mask, for example, covers units 90 to 150, which is rows 562.5 to 937.5, within band 1's rows
// 512 to 1023. Nothing is put between units 327.68 and 409.6, so band 4 stays without ink.
TEST(PagePicture, BandsTellWhatMuPDFsPixmapsForThemTake) {
    // A Letter page, one thing on each 512-row band (6.25 pixels a unit,
    // so band k starts at 81.92 k units), across the page's 5100 pixels.
    const char* body =
        R"(<Path Data="M 0,10 L 816,10 816,60 0,60 Z" Fill="#FF000000"/>)"                       // band 0: a fill
        R"(<Canvas Clip="M 0,90 L 816,90 816,150 0,150 Z"><Canvas><Canvas.OpacityMask>)"          // 1: a mask
        R"(<LinearGradientBrush MappingMode="Absolute" StartPoint="0,0" EndPoint="816,0">)"
        R"(<LinearGradientBrush.GradientStops><GradientStop Color="#FF000000" Offset="0"/>)"
        R"(<GradientStop Color="#00000000" Offset="1"/></LinearGradientBrush.GradientStops>)"
        R"(</LinearGradientBrush></Canvas.OpacityMask>)"
        R"(<Path Data="M 0,90 L 816,90 816,150 0,150 Z" Fill="#FF000000"/></Canvas></Canvas>)"
        R"(<Canvas Clip="M 0,170 L 816,170 816,230 0,230 Z">)"                                    // 2: a rectangular clip
        R"(<Path Data="M 0,175 L 816,175 816,225 0,225 Z" Fill="#FF000000"/></Canvas>)"
        R"(<Path Data="M 0,260 L 816,260 816,310 0,310 Z"><Path.Fill>)"                           // 3: a gradient
        R"(<LinearGradientBrush MappingMode="Absolute" StartPoint="0,0" EndPoint="816,0">)"
        R"(<LinearGradientBrush.GradientStops><GradientStop Color="#FF000000" Offset="0"/>)"
        R"(<GradientStop Color="#FFFFFFFF" Offset="1"/></LinearGradientBrush.GradientStops>)"
        R"(</LinearGradientBrush></Path.Fill></Path>)"
        R"(<Canvas Clip="M 0,420 L 816,420 408,480 Z">)"                                          // 5: a triangular clip
        R"(<Path Data="M 0,420 L 816,420 816,480 0,480 Z" Fill="#FF000000"/></Canvas>)";
    test::TempFolder folder;
    const std::string path = folder.file("bands.xps");
    const std::string package = xps::package({{"816", "1056", body}});
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(package.data(), 1, package.size(), out), package.size());
    // Buffered bytes may reach the disk only here, so the close is checked too, and it has to come
    // before the document is opened.
    ASSERT_EQ(std::fclose(out), 0);
    auto doc = open_path(path);
    ASSERT_NE(doc, nullptr);
    std::string why;
    // The page's 1056 units at 6.25 pixels make the 6600 rows. Its 816 units make 5100 pixels, so
    // the last 20 columns of the raster lie beyond the page.
    auto picture = PagePicture::record(*doc, 0, 5120, 6600, &why);
    ASSERT_TRUE(picture) << why;

    const size_t rows_of = 375;                       // 60 or 50 units of 6.25 pixels, about
    const size_t full_width = size_t{5100} * rows_of; // pixels of a thing across the page
    struct Band {
        int band;
        bool inked;
        // In bytes. The bounds are ranges because the exact pixmap sizes are MuPDF's own affair,
        // but 0 and 0 demand exactly nothing: plain fills and rectangular clips are expected to
        // need no pixmap.
        size_t at_least, at_most;
    };
    // The mask's pixmap with its gradient's inside it; the gradient's own
    // pixmaps; the triangle's clip pixmap.
    for (const Band& b : {Band{0, true, 0, 0}, Band{1, true, 12 * full_width, 15 * full_width},
                          Band{2, true, 0, 0}, Band{3, true, 8 * full_width * 5 / 6, 10 * full_width},
                          Band{4, false, 0, 0}, Band{5, true, 5 * full_width, 7 * full_width},
                          Band{6, false, 0, 0}}) {
        EXPECT_EQ(picture->band_inked(b.band), b.inked) << "band " << b.band;
        // With full_width at 1,912,500 pixels, the mask's band must take from 22,950,000 to
        // 28,687,500 bytes. The gradient in band 3 is 50 units high and not 60, hence the 5/6 in
        // its lower bound, which comes to 12,750,000.
        EXPECT_GE(picture->band_pixmap_bytes(b.band), b.at_least) << "band " << b.band;
        EXPECT_LE(picture->band_pixmap_bytes(b.band), b.at_most) << "band " << b.band;
    }
}

TEST(PagePicture, APainterGoesOnAfterAPageThatFails) {
    auto broken = open_path(test::fixture(Fixture::MalformedPage));
    const std::string path = test::fixture(Fixture::A4Landscape);
    auto tiger = open_path(path);
    ASSERT_NE(broken, nullptr);
    ASSERT_NE(tiger, nullptr);
    BandPainter painter;
    std::string why;
    // The malformed document opens, and its fault appears only when the page is asked for, so this
    // failure comes from the page and not from opening the file.
    EXPECT_TRUE(test::grey_of_page(*broken, 0, 4960, 7168, painter, &why).empty());
    EXPECT_FALSE(why.empty());
    // The same painter goes on with a good page. The outcome is judged by the pixels, since the
    // text left in why may still be that of the failed page.
    const std::vector<uint8_t> grey = test::grey_of_page(*tiger, 0, 4960, 7168, painter, &why);
    EXPECT_EQ(test::differing(grey, test::reference_grey_page(path, 0, 4960, 7168, true)), 0u);
}

}  // namespace
}  // namespace dravlin::raster

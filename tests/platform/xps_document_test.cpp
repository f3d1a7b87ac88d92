// The XPS document and render target on the project's own documents: damaged
// files, and copied pixels against the plain reference render.
#include "platform/xps_document.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/text.h"
#include "support/fixtures.h"
#include "support/reference_render.h"
#include "support/render_checks.h"

namespace dravlin::platform {
namespace {

using test::Fixture;

// Turns the UTF-8 paths used by the tests into the UTF-16 that open takes; the result is null when
// the file is refused.
std::unique_ptr<XpsDocument> open_path(const std::string& path) { return XpsDocument::open(utf8_to_utf16(path).c_str()); }

TEST(XpsDocument, DamagedFilesAreRefusedOrFailOnTheirBadPage) {
    struct Damaged {
        Fixture file;
        bool opens;
        int pages;
        // Counted from zero, like the index given to render.
        int bad_page;  // -1: none
    };
    const Damaged cases[] = {
        {Fixture::Empty, false, 0, -1},
        {Fixture::TruncatedZip, false, 0, -1},
        {Fixture::ZipNotXps, false, 0, -1},
        {Fixture::MissingPagePart, true, 4, 1},
        {Fixture::MalformedPage, true, 1, 0},
    };
    // Shared by all cases, so a page that failed must not spoil the ones rendered after it.
    RenderTarget target;
    for (const Damaged& c : cases) {
        const std::string path = test::fixture(c.file);
        auto doc = open_path(path);
        ASSERT_EQ(doc != nullptr, c.opens) << path;
        // A refused file has no document to count pages of; the check above has already settled
        // its case.
        if (!doc) continue;
        EXPECT_EQ(doc->page_count(), c.pages) << path;
        for (int page = 0; page < doc->page_count(); ++page) {
            // With four pages and bad_page 1, pages 0, 2 and 3 have to render and page 1 has to
            // fail. A bad_page of -1 would equal no index, so every page would have to render.
            EXPECT_EQ(target.render(*doc, page, 4960, 7168), page != c.bad_page) << path << " page " << page;
        }
    }
}

TEST(XpsDocument, OtherFilesAreNotXps) {
    char path[] = "/tmp/dravlin-notxps-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char pdf[] =
        "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
        "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
        "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>endobj\n"
        "trailer<</Root 1 0 R>>\n%%EOF\n";
    // The array ends in a terminating zero that is not part of the file, hence the minus one.
    ASSERT_EQ(write(fd, pdf, sizeof pdf - 1), static_cast<ssize_t>(sizeof pdf - 1));
    close(fd);
    // mkstemp needs its X characters at the end of the template, so the extension can only be
    // added by renaming afterwards.
    std::string pdf_path = std::string(path) + ".pdf";
    ASSERT_EQ(rename(path, pdf_path.c_str()), 0);
    EXPECT_EQ(XpsDocument::open(utf8_to_utf16(pdf_path).c_str()), nullptr);
    unlink(pdf_path.c_str());
    EXPECT_EQ(XpsDocument::open(u"/nonexistent/file.xps"), nullptr);
}

TEST(RenderTarget, CopiedBandsEqualTheReferenceRender) {
    struct Page {
        Fixture file;
        int page;
        // Raster size in pixels, used alike for the target and the reference.
        int W, H;
    };
    // One target for all of them: every page starts from transparent.
    const Page pages[] = {
        {Fixture::Sample, 0, 4960, 7168},
        {Fixture::A5Pages, 2, 3520, 4960},         // narrower than the target
        {Fixture::Sample, 1, 4960, 7168},          // landscape page, portrait raster: turned
        {Fixture::A4Landscape, 0, 7168, 4960},     // landscape raster, wider than the target
        {Fixture::Custom150x180mm, 1, 5120, 8704}, // reaching past the target's bottom
    };
    RenderTarget target;
    for (const Page& p : pages) {
        const std::string path = test::fixture(p.file);
        auto doc = open_path(path);
        ASSERT_NE(doc, nullptr) << path;
        ASSERT_TRUE(target.render(*doc, p.page, p.W, p.H)) << path;
        std::vector<uint8_t> expected = test::reference_grey_page(path, p.page, p.W, p.H, true);
        ASSERT_FALSE(expected.empty()) << path;
        // Zero differing values are allowed: the copied pixels, turned to grey, must equal the
        // reference exactly, with no tolerance for rounding.
        EXPECT_EQ(test::differing(test::grey_of_target(target, p.W, p.H), expected), 0u) << path << " page " << p.page;
    }
}

// The target is rendered for 4960 by 7168 but compared with a reference of 5216 by 8400, so a
// pixel at a given x and y must be the same whichever raster size was asked for.
TEST(RenderTarget, AnyRectangleEqualsTheFullWidthRender) {
    auto doc = open_path(test::fixture(Fixture::Sample));
    ASSERT_NE(doc, nullptr);
    const int W = 5216, H = 8400;
    std::vector<uint8_t> expected = test::reference_grey_page(test::fixture(Fixture::Sample), 0, W, H, true);
    ASSERT_FALSE(expected.empty());
    RenderTarget target;
    // Bands are drawn ahead for a raster of 4960 columns; the rectangles
    // reach right of it, out of band order, and past the target.
    ASSERT_TRUE(target.render(*doc, 0, 4960, 7168));
    struct Rect {
        int x, y, w, h;
    };
    // Some rectangles straddle the reference's edge. The one at x 5200 is 32 wide: columns 5200 to
    // 5215 hold page pixels and 5216 to 5231 must be transparent. The one at y 8390 likewise has
    // ten rows inside and twenty below.
    for (Rect r : {Rect{1000, 300, 700, 900}, Rect{4900, 7000, 316, 1400}, Rect{0, 511, 5216, 2},
                   Rect{5200, 100, 32, 4}, Rect{7000, 0, 64, 600}, Rect{0, 8390, 100, 30}}) {
        // Twelve spare bytes a row make the stride differ from the packed width: 700 pixels take
        // 2800 bytes but rows start 2812 apart. A copy that ignored the stride would shift every
        // row after the first.
        size_t stride = size_t(r.w) * 4 + 12;
        // The fill is not zero, so a pixel outside the page that was left unwritten counts as
        // wrong instead of passing for transparent.
        std::vector<uint8_t> pixels(stride * r.h, 0xAB);
        ASSERT_TRUE(target.copy_pixels(r.x, r.y, r.w, r.h, pixels.data(), stride, pixels.size()));
        size_t wrong = 0;
        for (int y = 0; y < r.h; ++y) {
            for (int x = 0; x < r.w; ++x) {
                const uint8_t* px = &pixels[y * stride + x * 4];
                int tx = r.x + x, ty = r.y + y;
                // This also keeps the index into the reference within its W by H values.
                if (tx >= W || ty >= H) {
                    wrong += px[0] || px[1] || px[2] || px[3];  // outside: transparent
                } else {
                    wrong += test::grey_of_bgra(px) != expected[size_t(ty) * W + tx];
                }
            }
        }
        EXPECT_EQ(wrong, 0u) << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
}

// A band is copied before and after the failures, so that what an earlier page drew there can be
// seen to be gone.
TEST(RenderTarget, PageThatFailsLeavesTheTargetTransparent) {
    auto tiger = open_path(test::fixture(Fixture::A4Landscape));
    auto broken = open_path(test::fixture(Fixture::MalformedPage));
    ASSERT_NE(tiger, nullptr);
    ASSERT_NE(broken, nullptr);
    RenderTarget target;
    std::vector<uint8_t> band(size_t(4960) * 4 * kBandRows);
    ASSERT_TRUE(target.render(*tiger, 0, 4960, 7168));
    ASSERT_TRUE(target.copy_pixels(0, 2048, 4960, kBandRows, band.data(), 4960 * 4, band.size()));
    // The band must hold something first; if it were blank from the start, the last check would
    // prove nothing.
    ASSERT_NE(std::count(band.begin(), band.end(), 0), static_cast<long>(band.size()));
    EXPECT_FALSE(target.render(*broken, 0, 4960, 7168));
    EXPECT_FALSE(target.render(*tiger, 1, 4960, 7168));  // past the last page
    // Copying still succeeds after a failed render and gives zeros, not the pixels of the page
    // rendered before.
    ASSERT_TRUE(target.copy_pixels(0, 2048, 4960, kBandRows, band.data(), 4960 * 4, band.size()));
    EXPECT_EQ(std::count(band.begin(), band.end(), 0), static_cast<long>(band.size()));
}

TEST(RenderTarget, RefusesNegativeRectanglesAndShortBuffers) {
    RenderTarget target;
    // Exactly 64 pixels of 4 bytes in 4 rows, 1024 bytes: a stated size of 1023 is refused below
    // and 1024 is accepted.
    std::vector<uint8_t> buffer(64 * 4 * 4);
    // A negative origin is refused outright, unlike a rectangle reaching past the right or bottom
    // edge, which is filled with transparent pixels.
    EXPECT_FALSE(target.copy_pixels(-1, 0, 4, 4, buffer.data(), 16, buffer.size()));
    EXPECT_FALSE(target.copy_pixels(0, 0, -4, 4, buffer.data(), 16, buffer.size()));
    EXPECT_FALSE(target.copy_pixels(0, 0, 64, 4, buffer.data(), 256, buffer.size() - 1));
    // No page has been rendered yet, and the copy still succeeds.
    EXPECT_TRUE(target.copy_pixels(0, 0, 64, 4, buffer.data(), 256, buffer.size()));
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), static_cast<long>(buffer.size()));
}

}  // namespace
}  // namespace dravlin::platform

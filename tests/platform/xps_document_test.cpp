// The XPS document and render target on the corpus: page counts, damaged
// files, and copied pixels against the plain reference render.
#include "platform/xps_document.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/text.h"
#include "support/reference_render.h"

namespace dravlin::platform {
namespace {

std::string corpus(const std::string& name) { return std::string(DRAVLIN_CORPUS_DIR) + "/" + name; }

std::unique_ptr<XpsDocument> open_corpus(const std::string& name) {
    return XpsDocument::open(utf8_to_utf16(corpus(name)).c_str());
}

struct CorpusFile {
    const char* name;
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

TEST(XpsDocument, CountsThePagesOfEveryDocumentOfTheSequence) {
    for (const CorpusFile& file : kCorpus) {
        auto doc = open_corpus(file.name);
        ASSERT_NE(doc, nullptr) << file.name;
        EXPECT_EQ(doc->page_count(), file.pages) << file.name;
    }
}

TEST(XpsDocument, DamagedFilesAreRefusedOrFailOnTheirBadPage) {
    struct Damaged {
        const char* name;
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
    RenderTarget target;
    for (const Damaged& c : cases) {
        auto doc = open_corpus(c.name);
        ASSERT_EQ(doc != nullptr, c.opens) << c.name;
        if (!doc) continue;
        EXPECT_EQ(doc->page_count(), c.pages) << c.name;
        for (int page = 0; page < doc->page_count(); ++page) {
            EXPECT_EQ(target.render(*doc, page, 4960, 7168), page != c.bad_page) << c.name << " page " << page;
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
    ASSERT_EQ(write(fd, pdf, sizeof pdf - 1), static_cast<ssize_t>(sizeof pdf - 1));
    close(fd);
    std::string pdf_path = std::string(path) + ".pdf";
    ASSERT_EQ(rename(path, pdf_path.c_str()), 0);
    EXPECT_EQ(XpsDocument::open(utf8_to_utf16(pdf_path).c_str()), nullptr);
    unlink(pdf_path.c_str());
    EXPECT_EQ(XpsDocument::open(u"/nonexistent/file.xps"), nullptr);
}

// The grey of `target`'s W x H pixels, copied out in the pipeline's order:
// 512-row bands from the top, x 0, full width.
std::vector<uint8_t> grey_of_target(RenderTarget& target, int W, int H) {
    std::vector<uint8_t> grey(static_cast<size_t>(W) * H);
    std::vector<uint8_t> band(static_cast<size_t>(W) * 4 * kBandRows);
    for (int y = 0; y < H; y += kBandRows) {
        int rows = std::min(kBandRows, H - y);
        EXPECT_TRUE(target.copy_pixels(0, y, W, rows, band.data(), size_t(W) * 4, size_t(W) * 4 * rows));
        for (size_t i = 0; i < size_t(W) * rows; ++i) grey[size_t(y) * W + i] = test::grey_of_bgra(&band[i * 4]);
    }
    return grey;
}

size_t differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

TEST(RenderTarget, CopiedBandsEqualTheReferenceRender) {
    struct Page {
        const char* name;
        int page;
        int W, H;
    };
    // One target for all of them: every page starts from transparent.
    const Page pages[] = {
        {"tiger-letter-minimal.xps", 0, 5120, 6600},
        {"bzip2-manual-a5-8pages.xps", 2, 3520, 4960},     // narrower than the target
        {"two-documents-6pages.xps", 5, 5120, 6600},       // landscape page, portrait raster: turned
        {"charts-3pages-png-opacitymask.xps", 1, 6496, 4512},  // landscape raster, wider than the target
        {"refcard-legal-landscape.xps", 0, 5120, 8704},    // turned, reaching past the target's bottom
        {"colour-circle-a4.xps", 0, 4960, 7168},
    };
    RenderTarget target;
    for (const Page& p : pages) {
        auto doc = open_corpus(p.name);
        ASSERT_NE(doc, nullptr) << p.name;
        ASSERT_TRUE(target.render(*doc, p.page, p.W, p.H)) << p.name;
        std::vector<uint8_t> expected = test::reference_grey_page(corpus(p.name), p.page, p.W, p.H, true);
        ASSERT_FALSE(expected.empty()) << p.name;
        EXPECT_EQ(differing(grey_of_target(target, p.W, p.H), expected), 0u) << p.name << " page " << p.page;
    }
}

TEST(RenderTarget, AnyRectangleEqualsTheFullWidthRender) {
    auto doc = open_corpus("tiger-a4.xps");
    ASSERT_NE(doc, nullptr);
    const int W = 5216, H = 8400;
    std::vector<uint8_t> expected = test::reference_grey_page(corpus("tiger-a4.xps"), 0, W, H, true);
    ASSERT_FALSE(expected.empty());
    RenderTarget target;
    // Bands are drawn ahead for a raster of 4960 columns; the rectangles
    // reach right of it, out of band order, and past the target.
    ASSERT_TRUE(target.render(*doc, 0, 4960, 7168));
    struct Rect {
        int x, y, w, h;
    };
    for (Rect r : {Rect{1000, 300, 700, 900}, Rect{4900, 7000, 316, 1400}, Rect{0, 511, 5216, 2},
                   Rect{5200, 100, 32, 4}, Rect{7000, 0, 64, 600}, Rect{0, 8390, 100, 30}}) {
        size_t stride = size_t(r.w) * 4 + 12;
        std::vector<uint8_t> pixels(stride * r.h, 0xAB);
        ASSERT_TRUE(target.copy_pixels(r.x, r.y, r.w, r.h, pixels.data(), stride, pixels.size()));
        size_t wrong = 0;
        for (int y = 0; y < r.h; ++y) {
            for (int x = 0; x < r.w; ++x) {
                const uint8_t* px = &pixels[y * stride + x * 4];
                int tx = r.x + x, ty = r.y + y;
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

TEST(RenderTarget, PageThatFailsLeavesTheTargetTransparent) {
    auto tiger = open_corpus("tiger-a4.xps");
    auto broken = open_corpus("broken/malformed-page-xml.xps");
    ASSERT_NE(tiger, nullptr);
    ASSERT_NE(broken, nullptr);
    RenderTarget target;
    std::vector<uint8_t> band(size_t(4960) * 4 * kBandRows);
    ASSERT_TRUE(target.render(*tiger, 0, 4960, 7168));
    ASSERT_TRUE(target.copy_pixels(0, 2048, 4960, kBandRows, band.data(), 4960 * 4, band.size()));
    ASSERT_NE(std::count(band.begin(), band.end(), 0), static_cast<long>(band.size()));
    EXPECT_FALSE(target.render(*broken, 0, 4960, 7168));
    EXPECT_FALSE(target.render(*tiger, 1, 4960, 7168));  // past the last page
    ASSERT_TRUE(target.copy_pixels(0, 2048, 4960, kBandRows, band.data(), 4960 * 4, band.size()));
    EXPECT_EQ(std::count(band.begin(), band.end(), 0), static_cast<long>(band.size()));
}

TEST(RenderTarget, RefusesNegativeRectanglesAndShortBuffers) {
    RenderTarget target;
    std::vector<uint8_t> buffer(64 * 4 * 4);
    EXPECT_FALSE(target.copy_pixels(-1, 0, 4, 4, buffer.data(), 16, buffer.size()));
    EXPECT_FALSE(target.copy_pixels(0, 0, -4, 4, buffer.data(), 16, buffer.size()));
    EXPECT_FALSE(target.copy_pixels(0, 0, 64, 4, buffer.data(), 256, buffer.size() - 1));
    EXPECT_TRUE(target.copy_pixels(0, 0, 64, 4, buffer.data(), 256, buffer.size()));
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), static_cast<long>(buffer.size()));
}

}  // namespace
}  // namespace dravlin::platform

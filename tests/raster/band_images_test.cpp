// A page's images as its bands draw them and as its recording holds them,
// on a PDF page the test writes: one uncompressed image, nine tenths of it
// on the first band and the rest on the second, so that MuPDF decodes it
// whole for the first band and a part of it for the second.
#include "raster/band_images.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "pdf_file.h"
#include "platform/text.h"
#include "raster/fitz_engine.h"
#include "raster/recorded_images.h"
#include "raster/xps_document.h"
#include "support/reference_render.h"
#include "support/test_files.h"

namespace dravlin::raster {
namespace {

constexpr int kSide = 600;  // image pixels

// A grey image of squares of 3 pixels in 256 shades: deflate packs its
// rows, and scaling it from other pixels shows.
std::string squares() {
    std::string samples(static_cast<size_t>(kSide) * kSide, '\0');
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) samples[static_cast<size_t>(y) * kSide + x] = static_cast<char>(((x / 3) * 7) ^ ((y / 3) * 5));
    }
    return samples;
}

// A Letter page with the image 66 points high from its top edge: 550 rows
// at 600 dpi, 512 of them on the first band.
std::string image_pdf() {
    const std::string samples = squares();
    const std::string content = "q 66 0 0 66 100 726 cm /Im1 Do Q\n";
    return pdf::file({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 4 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /XObject /Subtype /Image /Width 600 /Height 600 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        "/Length " + std::to_string(samples.size()) + " >>\nstream\n" + samples + "\nendstream",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    });
}

class BandImages : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(path_, std::ios::binary) << image_pdf();
        doc_ = XpsDocument::open(platform::utf8_to_utf16(path_).c_str());
        ASSERT_TRUE(doc_);
    }

    std::shared_ptr<const PagePicture> record() {
        std::string failure;
        auto page = PagePicture::record(*doc_, 0, 5100, 6600, &failure);
        EXPECT_TRUE(page) << failure;
        return page;
    }

    std::vector<uint8_t> band(BandPainter& painter, const PagePicture& page, int which) {
        std::vector<uint8_t> pixels(kBandBytes, 0);
        std::string failure;
        EXPECT_TRUE(painter.draw(page, which, pixels.data(), &failure)) << failure;
        return pixels;
    }

    test::TempFolder folder_{"dravlin-band-images"};
    std::string path_ = folder_.file("image.pdf");
    std::unique_ptr<XpsDocument> doc_;
};

TEST_F(BandImages, ABandsPixelsAreTheSameWhicheverBandDecodedTheImageFirst) {
    const std::shared_ptr<FitzEngine> engine = FitzEngine::get();
    ASSERT_TRUE(engine);
    const auto page = record();
    ASSERT_TRUE(page);
    BandPainter painter;
    // After the first band, which decoded the whole image...
    const std::vector<uint8_t> first = band(painter, *page, 0);
    const std::vector<uint8_t> after = band(painter, *page, 1);
    // ... and with nothing kept, as a band drawn first or alone finds it.
    engine->empty_store();
    EXPECT_TRUE(band(painter, *page, 1) == after);
    // And on a page recorded again, its bands the other way round.
    const auto again = record();
    ASSERT_TRUE(again);
    engine->empty_store();
    EXPECT_TRUE(band(painter, *again, 1) == after);
    EXPECT_TRUE(band(painter, *again, 0) == first);
}

TEST_F(BandImages, TheBandsHaveTheReferencePixels) {
    const auto page = record();
    ASSERT_TRUE(page);
    const std::vector<uint8_t> want = test::reference_grey_page(path_, 0, 5100, 6600, true);
    ASSERT_FALSE(want.empty());
    BandPainter painter;
    for (const int which : {0, 1}) {
        const std::vector<uint8_t> pixels = band(painter, *page, which);
        size_t differing = 0;
        for (int row = 0; row < kBandRows; ++row) {
            const InkSpan span = page->ink(which * kBandRows + row);
            for (int x = 0; x < 5100; ++x) {
                const bool inked = x >= span.first && x < span.end;
                const uint8_t got = inked ? test::grey_of_bgra(&pixels[static_cast<size_t>(row) * kBandStride + x * 4]) : 255;
                differing += got != want[static_cast<size_t>(which * kBandRows + row) * 5100 + x];
            }
        }
        EXPECT_EQ(differing, 0u) << "band " << which;
    }
}

TEST_F(BandImages, TheRecordingHoldsUncompressedSamplesDeflated) {
    const std::shared_ptr<FitzEngine> engine = FitzEngine::get();
    ASSERT_TRUE(engine);
    engine->empty_store();
    const size_t before = engine->in_use();
    const auto page = record();
    ASSERT_TRUE(page);
    // The uncompressed image itself is only in the store.
    engine->empty_store();
    EXPECT_LT(engine->in_use() - before, squares().size() / 4);
}

TEST(ScaleDownFactor, IsMuPdfsPowerOfTwoForTheSizeDrawn) {
    struct Case {
        int w, h;
        fz_matrix ctm;
        int l2;
    };
    const Case cases[] = {
        {1000, 1000, fz_scale(1000, 1000), 0},   // drawn at its size
        {1000, 1000, fz_scale(2000, 2000), 0},   // enlarged
        {1000, 1000, fz_scale(400, 400), 1},     // 500 rows keep 2 more than 400
        {1000, 1000, fz_scale(498, 498), 1},
        {1000, 1000, fz_scale(499, 499), 0},     // 500 would not
        {1000, 1000, fz_scale(100, 100), 3},
        {1000, 1000, fz_scale(100, 900), 0},     // the larger side decides
        {1000, 1000, fz_concat(fz_scale(100, 100), fz_rotate(90)), 3},
        {100000, 100000, fz_scale(10, 10), 6},   // at most 2^6
        {1000, 1000, fz_scale(0, 0), 0},         // nothing drawn
    };
    for (const Case& c : cases) {
        fz_image image{};
        image.w = c.w;
        image.h = c.h;
        EXPECT_EQ(scale_down_factor(&image, c.ctm), c.l2) << c.w << " drawn " << c.ctm.a << " x " << c.ctm.d;
    }
}

}  // namespace
}  // namespace dravlin::raster

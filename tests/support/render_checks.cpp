/*
 * Turns a recorded page into grey values by having the painter draw one band at a time into a
 * reused buffer, and counts differences between two such results. The buffer is refilled with a
 * marker value before each draw, so pixels outside a row's ink span show whether the painter wrote
 * there. Recording or drawing that fails gives an empty vector, which callers must tell from a
 * page.
 */
#include "support/render_checks.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "support/reference_render.h"

namespace dravlin::test {

namespace {

constexpr uint8_t kStale = 0xA7;  // what the band buffer holds before each band

}  // namespace

std::vector<uint8_t> grey_of_bands(const raster::PagePicture& page, int W, int H, raster::BandPainter& painter,
                                   std::string* failure) {
    std::vector<uint8_t> grey(static_cast<size_t>(W) * H);
    std::vector<uint8_t> band(raster::kBandBytes);
    size_t touched = 0;  // stale bytes outside the ink spans that changed
    for (int y = 0, b = 0; y < H; y += raster::kBandRows, ++b) {
        std::fill(band.begin(), band.end(), kStale);
        // A failed band discards the rows already converted, so the result is a whole page or
        // nothing.
        if (!painter.draw(page, b, band.data(), failure)) return {};
        const int rows = std::min(raster::kBandRows, H - y);
        for (int line = 0; line < rows; ++line) {
            const raster::InkSpan span = page.ink(y + line);
            const uint8_t* pixels = &band[static_cast<size_t>(line) * raster::kBandStride];
            uint8_t* out = &grey[static_cast<size_t>(y + line) * W];
            // Columns right of the target are white, and not in the band.
            for (int x = 0; x < W; ++x) {
                // Must come before the pixel is addressed: a column past the target width would
                // read into the next row or past the buffer.
                if (x >= raster::kTargetWidth) {
                    out[x] = 255;
                    continue;
                }
                const uint8_t* px = pixels + static_cast<size_t>(x) * 4;
                if (x >= span.first && x < span.end) {
                    out[x] = grey_of_bgra(px);
                } else {
                    out[x] = 255;
                    // Goes up by one for a changed pixel, however many of its four bytes changed.
                    touched += px[0] != kStale || px[1] != kStale || px[2] != kStale || px[3] != kStale;
                }
            }
        }
    }
    // Does not stop the caller: the grey values are still returned and can be compared.
    EXPECT_EQ(touched, 0u) << "bytes outside the ink spans were written";
    return grey;
}

std::vector<uint8_t> grey_of_page(raster::XpsDocument& doc, int page, int W, int H, raster::BandPainter& painter,
                                  std::string* failure) {
    auto picture = raster::PagePicture::record(doc, page, W, H, failure);
    if (!picture) return {};
    return grey_of_bands(*picture, W, H, painter, failure);
}

size_t differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // A failed, empty render against one of 100 pixels counts as 100 differences rather than none.
    // Two empty vectors count as equal.
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

}  // namespace dravlin::test

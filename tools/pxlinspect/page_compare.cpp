/*
 * Draws each pair of pages as rasters and stops at the first difference. The page counts are
 * compared first, so both lists can share one index.
 */
#include "pxlinspect/page_compare.h"

#include <algorithm>

namespace dravlin::pxlinspect {

namespace {

// Outside the raster the answer is 255, the white that page_raster starts from.
uint8_t pixel(const Raster& raster, uint32_t x, uint32_t y) {
    return x < raster.width && y < raster.height ? raster.pixels[size_t{y} * raster.width + x] : 255;
}

}  // namespace

std::optional<std::string> print_difference(const Job& a, const Job& b) {
    if (a.pages.size() != b.pages.size()) {
        return std::to_string(a.pages.size()) + " pages against " + std::to_string(b.pages.size());
    }
    for (size_t i = 0; i < a.pages.size(); ++i) {
        const std::string page = "page " + std::to_string(i + 1);
        const std::optional<Raster> ra = page_raster(a.pages[i]);
        const std::optional<Raster> rb = page_raster(b.pages[i]);
        // Without a raster equality cannot be shown, so this counts as a difference.
        if (!ra || !rb) return page + ": its raster is too large to compare";
        // Covers the larger extent each way: 100x50 against 80x60 is compared over 100x60.
        const uint32_t width = std::max(ra->width, rb->width);
        const uint32_t height = std::max(ra->height, rb->height);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t pa = pixel(*ra, x, y);
                const uint8_t pb = pixel(*rb, x, y);
                if (pa != pb) {
                    return page + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                           std::to_string(pa) + " against " + std::to_string(pb);
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace dravlin::pxlinspect

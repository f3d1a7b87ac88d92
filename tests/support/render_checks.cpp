#include "support/render_checks.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "support/reference_render.h"

namespace dravlin::test {

std::vector<uint8_t> grey_of_target(platform::RenderTarget& target, int W, int H) {
    std::vector<uint8_t> grey(static_cast<size_t>(W) * H);
    std::vector<uint8_t> band(static_cast<size_t>(W) * 4 * platform::kBandRows);
    for (int y = 0; y < H; y += platform::kBandRows) {
        int rows = std::min(platform::kBandRows, H - y);
        EXPECT_TRUE(target.copy_pixels(0, y, W, rows, band.data(), size_t(W) * 4, size_t(W) * 4 * rows));
        for (size_t i = 0; i < size_t(W) * rows; ++i) grey[size_t(y) * W + i] = grey_of_bgra(&band[i * 4]);
    }
    return grey;
}

size_t differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

}  // namespace dravlin::test

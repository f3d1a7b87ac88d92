// Checks on what the render target gives: its pages' grey values as the
// band pipeline copies them out, compared pixel by pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/xps_document.h"

namespace dravlin::test {

// The grey of `target`'s W x H pixels, copied out in the pipeline's order:
// 512-row bands from the top, x 0, full width.
std::vector<uint8_t> grey_of_target(platform::RenderTarget& target, int W, int H);

// How many values differ (the larger size when the sizes differ).
size_t differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace dravlin::test

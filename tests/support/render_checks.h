// Checks on what the band painter draws: a page's grey values as the band
// pipeline takes them, compared pixel by pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "raster/xps_document.h"

namespace dravlin::test {

// The grey of `page`'s W x H pixels, drawn band by band by `painter` into
// a buffer full of stale bytes; a pixel outside its row's ink span is
// white, and the painter must have left its bytes alone. Empty, with the
// reason in *failure, when a band cannot be drawn.
std::vector<uint8_t> grey_of_bands(const raster::PagePicture& page, int W, int H, raster::BandPainter& painter,
                                   std::string* failure);

// Page `page` of `doc` recorded for a W x H raster and drawn as above;
// empty, with the reason in *failure, when it cannot be recorded or drawn.
std::vector<uint8_t> grey_of_page(raster::XpsDocument& doc, int page, int W, int H, raster::BandPainter& painter,
                                  std::string* failure);

// How many values differ (the larger size when the sizes differ).
size_t differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace dravlin::test

// A page's grey raster made directly with MuPDF, plainly and on one thread,
// to check the program's render target and band pipeline against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jobinfo/sheet_plan.h"

namespace dravlin::test {

// W x H grey bytes of page `page` (0-based) of the XPS file: the page drawn
// at 600 dpi with its top-left corner on (0, 0), band by band in the
// 512-row bands of the 5216 x 8400 target (blue, green, red, alpha,
// premultiplied, each band starting transparent); with
// `rotate_landscape_rule`, a page wider than high on a raster with W < H
// turned a quarter turn counter-clockwise to start at (0, 0). Each pixel is
// composed over white, c' = (c * a + (255 - a) * 255) / 255, and greyed,
// g = (b' * 117 + g' * 601 + r' * 306) >> 10. Rows past 8400 and columns
// past 5216 are white. Empty when the file or page cannot be drawn.
std::vector<uint8_t> reference_grey_page(const std::string& xps_path, int page, int W, int H,
                                         bool rotate_landscape_rule);

// W x H grey bytes of a sheet of the document at `path`: each of its cells
// drawn in turn as above, a plain one as with the rule, the others with
// their matrix from the page's box into sheet points (then 600 dpi) and, a
// clipped one, cut at its box (or its clip box) by a clip of the draw
// device; then its frames stroked in black. Empty when the file or a page
// cannot be drawn.
std::vector<uint8_t> reference_grey_sheet(const std::string& path, const SheetPlan& sheet, int W, int H);

// The grey byte of one premultiplied BGRA pixel, as above.
uint8_t grey_of_bgra(const uint8_t* pixel);

}  // namespace dravlin::test

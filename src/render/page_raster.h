// The raster size of a page: W x H pixels at 600 dpi from its page record.
#pragma once

#include <cstdint>

#include "jobinfo/job_info.h"

namespace dravlin {

struct tag_PAPERFORMAT {
    int16_t width;   // pixels at 600 dpi
    int16_t height;  // pixels at 600 dpi
};

constexpr int kPaperFormats = 28;
constexpr int32_t kResolution = 600;  // dots per inch, across and down

// Rows 1 to 28 of the page raster table, selected by byPaperIndex (1-based).
extern const tag_PAPERFORMAT paperSizeInfo[kPaperFormats];

struct PageRaster {
    int32_t width;   // W: a multiple of 4, 0 to 5216
    int32_t height;  // H: 0 to 8400
};

// W x H of a page:
// - byPaperIndex 1 to 28: the table row (rows 23 to 28 are 0 x 0).
// - byPaperIndex 0, and any index above 28: the record's own width and
//   height in tenths of a millimetre, rounded to hundredths of an inch and
//   turned into pixels; a width of exactly 2100 takes row 1's 4960 x 7168.
//   W is rounded up to a multiple of 32.
// - The result never reaches past the render target: W is clamped to 5216
//   (a multiple of 32) and H to 8400, since the pixels beyond are lost
//   anyway. A page whose W or H comes to 0 or less gets 0 x 0: it has no
//   image.
PageRaster page_raster_size(const _PRINTPAGE_INFO& page);

// A page record's width or height for BeginPage, as int16: values beyond
// the int16 range are clamped to it, not wrapped.
int16_t clamp_to_int16(int32_t value);

}  // namespace dravlin

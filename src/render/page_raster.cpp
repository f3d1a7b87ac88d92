/*
 * Works out a page's pixel size from its record, by table row or by converting the record's own
 * measurements. The arithmetic runs in 64 bits and narrows only after the clamp, so extreme record
 * values cannot wrap.
 */
#include "render/page_raster.h"

#include "raster/xps_document.h"

namespace dravlin {

const tag_PAPERFORMAT paperSizeInfo[kPaperFormats] = {
    {4960, 7168}, {4320, 6080}, {3520, 4960}, {5120, 6600}, {4352, 6296}, {5120, 7800},
    {5120, 8400}, {3300, 5100}, {2496, 5696}, {2336, 4512}, {3840, 5408}, {2624, 5216},
    {2368, 3584}, {3520, 4864}, {2720, 3840}, {2336, 3584}, {2496, 5632}, {2336, 4608},
    {2948, 5888}, {2948, 5888}, {2144, 4864}, {5120, 6656}, {0, 0},       {0, 0},
    {0, 0},       {0, 0},       {0, 0},       {0, 0},
};

// Tenths of a millimetre to pixels: rounded half up to hundredths of an
// inch, then 600 / 100 pixels each. 64-bit, so that no int32 input overflows
// (|value| / 254 * 100 stays below 2^30).
static int64_t tenth_mm_to_pixels(int32_t value) {
    double q = value / 254.0;
    q = q + 0.005;
    q = q * 100.0;
    // The cast cuts off the fraction, so the 0.005 added before does the rounding: 2970 gives
    // 11.6929, then 1169.79, so 1169 and in the end 7014 pixels.
    const auto n = static_cast<int64_t>(q);
    return n * kResolution / 100;
}

static int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

PageRaster page_raster_size(const _PRINTPAGE_INFO& page) {
    int64_t w;
    int64_t h;
    const int index = page.byPaperIndex;
    if (index >= 1 && index <= kPaperFormats) {
        w = int64_t{paperSizeInfo[index - 1].width} * kResolution / 600;
        h = int64_t{paperSizeInfo[index - 1].height} * kResolution / 600;
    } else {
        // The record's height plays no part here: any page 2100 wide gets 7168 rows.
        if (page.width == 2100) {
            w = paperSizeInfo[0].width;
            h = paperSizeInfo[0].height;
        } else {
            w = tenth_mm_to_pixels(page.width);
            h = tenth_mm_to_pixels(page.height);
        }
        // A width of 2159 converts to 5100 pixels and becomes 5120 here; table rows skip this
        // step.
        w = (w + 31) / 32 * 32;
    }
    // One empty side empties both.
    if (w <= 0 || h <= 0) return {0, 0};
    return {static_cast<int32_t>(clamp64(w, 0, raster::kTargetWidth)),
            static_cast<int32_t>(clamp64(h, 0, raster::kTargetHeight))};
}

int16_t clamp_to_int16(int32_t value) {
    return static_cast<int16_t>(clamp64(value, INT16_MIN, INT16_MAX));
}

}  // namespace dravlin

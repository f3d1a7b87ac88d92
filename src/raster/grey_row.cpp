#include "raster/grey_row.h"

#include <array>
#include <cstring>


namespace dravlin::raster {

// c' = (c x a + (255 - a) x 255) / 255 for every stored byte c and alpha a,
// indexed by a x 256 + c.
static constexpr std::array<uint8_t, 65536> kComposeOverWhite = [] {
    std::array<uint8_t, 65536> table{};
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            table[a * 256 + c] = static_cast<uint8_t>((c * a + (255 - a) * 255) / 255);
        }
    }
    return table;
}();

static inline uint32_t weigh(uint32_t blue, uint32_t green, uint32_t red) {
    return (blue * 117 + green * 601 + red * 306) >> 10;
}

// B is the byte of blue (0 for blue, green, red; 2 for red, green, blue).
template <int B>
static inline uint8_t grey_of(const uint8_t* p, const uint8_t* table) {
    const uint32_t a = p[3];
    if (a == 255) return static_cast<uint8_t>(weigh(p[B], p[1], p[2 - B]));
    const uint8_t* row = table + a * 256;
    return static_cast<uint8_t>(weigh(row[p[B]], row[p[1]], row[p[2 - B]]));
}

// Without library steps: no call per pixel. Four pixels at a time, so that
// the never-painted (all alpha 0) and opaque white stretches of a page cost
// two loads and a compare.
template <int B>
static void convert_row_plain(const uint8_t* p, uint8_t* grey, int32_t width) {
    constexpr uint64_t kAlphaBytes = 0xFF000000FF000000ull;
    const uint8_t* table = kComposeOverWhite.data();
    int32_t x = 0;
    for (; x + 4 <= width; x += 4, p += 16) {
        uint64_t lo;
        uint64_t hi;
        std::memcpy(&lo, p, 8);
        std::memcpy(&hi, p + 8, 8);
        if (((lo | hi) & kAlphaBytes) == 0 || (lo & hi) == ~uint64_t{0}) {
            std::memset(grey + x, 255, 4);
            continue;
        }
        for (int i = 0; i < 4; ++i) grey[x + i] = grey_of<B>(p + 4 * i, table);
    }
    for (; x < width; ++x, p += 4) grey[x] = grey_of<B>(p, table);
}

static void convert_row_with_library(const uint8_t* p, uint8_t* grey, int32_t width,
                                     const GreySteps& s) {
    const uint8_t* table = kComposeOverWhite.data();
    for (int32_t x = 0; x < width; ++x, p += 4) {
        const uint8_t* row = table + p[3] * 256;
        uint8_t rgb[3] = {row[p[2]], row[p[1]], row[p[0]]};
        if (s.color) s.color_adjust(rgb, 1, s.cColorAdjust1, s.cColorAdjust2, s.cColorAdjust3);
        uint8_t g = static_cast<uint8_t>(weigh(rgb[2], rgb[1], rgb[0]));
        if (s.tone) s.tone_adjust(&g, 1, s.byEconoMode, s.cAdjustKLow, s.cAdjustKMid, s.cAdjustKHigh);
        grey[x] = g;
    }
}

void convert_row(const uint8_t* bgra, uint8_t* grey, int32_t width, const GreySteps& steps) {
    if (steps.color || steps.tone) {
        convert_row_with_library(bgra, grey, width, steps);
    } else if (steps.rgb) {
        convert_row_plain<2>(bgra, grey, width);
    } else {
        convert_row_plain<0>(bgra, grey, width);
    }
}

}  // namespace dravlin::raster

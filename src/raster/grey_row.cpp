#include "raster/grey_row.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Four pixels at once: each byte composed over white as the table does it
// (x = c a + (255 - a) 255 fits 16 bits, and (x + 1 + (x >> 8)) >> 8 is x /
// 255 for every such x), then weighed (the weights in the pixels' byte
// order).
template <int B>
static inline void grey_of_four(__m128i pixels, uint8_t* grey) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i white = _mm_set1_epi16(255);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i weights = B == 0 ? _mm_setr_epi16(117, 601, 306, 0, 117, 601, 306, 0)
                                   : _mm_setr_epi16(306, 601, 117, 0, 306, 601, 117, 0);
    __m128i sums[2];
    for (int half = 0; half < 2; ++half) {
        const __m128i c = half == 0 ? _mm_unpacklo_epi8(pixels, zero) : _mm_unpackhi_epi8(pixels, zero);
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        const __m128i x = _mm_add_epi16(_mm_mullo_epi16(c, a), _mm_mullo_epi16(_mm_sub_epi16(white, a), white));
        const __m128i over = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
        sums[half] = _mm_madd_epi16(over, weights);  // per pixel: two partial sums
    }
    const __m128 lo = _mm_castsi128_ps(sums[0]);
    const __m128 hi = _mm_castsi128_ps(sums[1]);
    const __m128i first = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i second = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m128i weighed = _mm_srli_epi32(_mm_add_epi32(first, second), 10);
    const __m128i words = _mm_packs_epi32(weighed, zero);
    const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, zero));
    std::memcpy(grey, &bytes, 4);
}
#endif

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
#if defined(__SSE2__)
        grey_of_four<B>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), grey + x);
#else
        for (int i = 0; i < 4; ++i) grey[x + i] = grey_of<B>(p + 4 * i, table);
#endif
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

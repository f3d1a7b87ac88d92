#include "pclxl/packbits.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace dravlin {

namespace {

constexpr size_t kMaxPacket = 128;
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Eight bytes from p, p[0] in the lowest byte.
inline uint64_t load8(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

// Index (0 to 7) of the lowest zero byte of x, which has one. Higher bytes
// may be flagged wrongly by the borrow, the lowest one never is.
inline size_t lowest_zero_byte(uint64_t x) {
    return static_cast<size_t>(std::countr_zero((x - kOnes) & ~x & kHighBits)) / 8;
}

// How many bytes from d[0] on, at most `most`, equal d[0].
size_t run_length(const uint8_t* d, size_t most) {
    const uint64_t pattern = kOnes * d[0];
    size_t k = 0;
    for (; k + 8 <= most; k += 8) {
        const uint64_t differ = load8(d + k) ^ pattern;
        if (differ != 0) return k + static_cast<size_t>(std::countr_zero(differ)) / 8;
    }
    while (k < most && d[k] == d[0]) ++k;
    return k;
}

// The first t from `from` to `last` where d[t], d[t + 1] and d[t + 2] are
// equal, or last + 1 when there is none; last + 2 < len.
size_t first_triple(const uint8_t* d, size_t from, size_t last, size_t len) {
    size_t t = from;
    for (; t <= last && t + 10 <= len; t += 8) {
        const uint64_t b = load8(d + t + 1);
        const uint64_t differ = (load8(d + t) ^ b) | (b ^ load8(d + t + 2));
        if (((differ - kOnes) & ~differ & kHighBits) != 0) {
            const size_t found = t + lowest_zero_byte(differ);
            return found <= last ? found : last + 1;
        }
    }
    for (; t <= last; ++t) {
        if (d[t] == d[t + 1] && d[t + 1] == d[t + 2]) return t;
    }
    return last + 1;
}

}  // namespace

// Packets from s: a single last byte is a literal; two equal bytes start a
// run of up to kMaxPacket; anything else is a literal that ends at the row's
// end, before three equal bytes (whose first may lie at most kMaxPacket - 3
// bytes after s) or when it holds kMaxPacket bytes.
uint16_t img_TiffEncode(uint8_t* hpByte_out, const uint8_t* hpByte_in, int32_t len_in) {
    if (len_in < 1) return 0;
    const uint8_t* d = hpByte_in;
    const auto len = static_cast<size_t>(len_in);
    size_t out = 0;
    size_t s = 0;
    while (s < len) {
        const size_t left = len - s;
        if (left == 1) {
            hpByte_out[out++] = 0;
            hpByte_out[out++] = d[s];
            s += 1;
        } else if (d[s] == d[s + 1]) {
            const size_t k = run_length(d + s, left < kMaxPacket ? left : kMaxPacket);
            hpByte_out[out++] = static_cast<uint8_t>(257 - k);
            hpByte_out[out++] = d[s];
            s += k;
        } else {
            size_t k = left < kMaxPacket ? left : kMaxPacket;
            if (left >= 4) {
                const size_t last = left - 3 < kMaxPacket - 3 ? len - 3 : s + kMaxPacket - 3;
                const size_t t = first_triple(d, s + 1, last, len);
                if (t <= last) k = t - s;
            }
            hpByte_out[out++] = static_cast<uint8_t>(k - 1);
            std::memcpy(hpByte_out + out, d + s, k);
            out += k;
            s += k;
        }
    }
    return static_cast<uint16_t>(out);
}

}  // namespace dravlin

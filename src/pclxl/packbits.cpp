#include "pclxl/packbits.h"

#include <cstddef>

namespace dravlin {

namespace {

constexpr size_t kMaxPacket = 128;

}  // namespace

uint16_t img_TiffEncode(uint8_t* hpByte_out, const uint8_t* hpByte_in, int32_t len_in) {
    if (len_in < 1) return 0;
    const uint8_t* d = hpByte_in;
    const auto len = static_cast<size_t>(len_in);
    size_t out = 0;
    size_t s = 0;
    while (s < len) {
        if (s + 1 == len) {
            hpByte_out[out++] = 0;
            hpByte_out[out++] = d[s];
            s += 1;
        } else if (d[s] == d[s + 1]) {
            size_t k = 2;
            while (k < kMaxPacket && s + k < len && d[s + k] == d[s]) ++k;
            hpByte_out[out++] = static_cast<uint8_t>(257 - k);
            hpByte_out[out++] = d[s];
            s += k;
        } else {
            // Literal from s to e; ends at the row's end, before a run of
            // three equal bytes, or when it holds kMaxPacket bytes.
            size_t e = s + 1;
            size_t k;
            for (;;) {
                if (e + 1 == len) {
                    k = e - s + 1;
                    break;
                }
                if (d[e - 1] == d[e] && d[e] == d[e + 1]) {
                    k = e - 1 - s;
                    break;
                }
                ++e;
                if (e - s + 1 == kMaxPacket) {
                    k = kMaxPacket;
                    break;
                }
            }
            hpByte_out[out++] = static_cast<uint8_t>(k - 1);
            for (size_t i = 0; i < k; ++i) hpByte_out[out++] = d[s + i];
            s += k;
        }
    }
    return static_cast<uint16_t>(out);
}

}  // namespace dravlin

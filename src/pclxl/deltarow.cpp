#include "pclxl/deltarow.h"

#include <cstring>

namespace dravlin {

namespace {

constexpr size_t kMostReplaced = 8;
constexpr size_t kOffsetInCommand = 31;  // the five bits' value that says more follow
constexpr uint8_t kOffsetContinues = 255;

// Bytes from p on, at most `most`, that differ from the seed's; or, with
// `equal`, that match it.
size_t span_length(const uint8_t* row, const uint8_t* seed, size_t most, bool equal) {
    size_t k = 0;
    while (k < most && (row[k] == seed[k]) == equal) ++k;
    return k;
}

}  // namespace

size_t delta_row_encode(uint8_t* out, const uint8_t* row, const uint8_t* seed, int32_t len) {
    const auto n = static_cast<size_t>(len);
    size_t o = 2;
    size_t p = 0;
    while (p < n) {
        // Whole matching stretches are skipped eight bytes at a time.
        size_t kept = 0;
        while (p + kept + 8 <= n && std::memcmp(row + p + kept, seed + p + kept, 8) == 0) kept += 8;
        kept += span_length(row + p + kept, seed + p + kept, n - p - kept, true);
        p += kept;
        if (p == n) break;
        size_t changed = span_length(row + p, seed + p, n - p, false);
        while (changed > 0) {
            const size_t count = changed < kMostReplaced ? changed : kMostReplaced;
            const size_t offset_bits = kept < kOffsetInCommand ? kept : kOffsetInCommand;
            out[o++] = static_cast<uint8_t>((count - 1) << 5 | offset_bits);
            if (kept >= kOffsetInCommand) {
                size_t rest = kept - kOffsetInCommand;
                for (; rest >= kOffsetContinues; rest -= kOffsetContinues) out[o++] = kOffsetContinues;
                out[o++] = static_cast<uint8_t>(rest);
            }
            std::memcpy(out + o, row + p, count);
            o += count;
            p += count;
            changed -= count;
            kept = 0;
        }
    }
    const size_t bytes = o - 2;
    out[0] = static_cast<uint8_t>(bytes);
    out[1] = static_cast<uint8_t>(bytes >> 8);
    return o;
}

}  // namespace dravlin

// DeltaRow row coder (PCL XL eDeltaRowCompression): a row coded as its
// changes from the seed row, the row before it in the image (all zeros
// before the image's first row).
//
// A coded row is its byte count (uint16, low byte first, the stream's data
// order), then that many bytes of commands. A command byte holds in its
// three high bits the number of bytes it replaces, less one (1 to 8), and
// in its five low bits how many seed bytes are kept before them (0 to 30;
// 31 says that offset bytes follow, each added on, until one below 255);
// the replacement bytes follow it. Bytes after the last command are the
// seed's. A byte count of 0 is a row equal to the seed row.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravlin {

// The most a row of `len` bytes codes to: its count and every byte
// replaced, one command byte per eight.
constexpr size_t delta_row_bound(size_t len) { return 2 + len + (len + 7) / 8; }

// Rows whose code always fits the 16-bit byte count.
constexpr int32_t kMaxDeltaRowRow = 58253;
static_assert(delta_row_bound(kMaxDeltaRowRow) - 2 <= 0xFFFF);

// Codes `len` (1 to kMaxDeltaRowRow) bytes of `row` against the `len` bytes
// of `seed` into `out`, which has room for delta_row_bound(len) bytes;
// returns the bytes written, the count included.
size_t delta_row_encode(uint8_t* out, const uint8_t* row, const uint8_t* seed, int32_t len);

}  // namespace dravlin

// PackBits row coder (PCL XL eRLECompression).
#pragma once

#include <cstdint>

namespace dravlin {

// Codes len_in (at least 1) bytes of hpByte_in into hpByte_out, which has
// room for len_in + ceil(len_in / 128) bytes; returns the bytes written.
// The count is 16 bits wide: rows of up to kMaxPackBitsRow bytes code to
// fewer than 65536 bytes, longer ones may not (their count wraps), so the
// caller keeps its rows within it. The raster's rows are at most 5216.
constexpr int32_t kMaxPackBitsRow = 65026;
uint16_t img_TiffEncode(uint8_t* hpByte_out, const uint8_t* hpByte_in, int32_t len_in);

}  // namespace dravlin

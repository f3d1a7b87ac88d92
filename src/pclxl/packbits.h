// PackBits row coder (PCL XL eRLECompression).
#pragma once

#include <cstdint>

namespace dravlin {

// Codes len_in (at least 1) bytes of hpByte_in into hpByte_out, which has
// room for len_in + ceil(len_in / 128) bytes; returns the bytes written.
uint16_t img_TiffEncode(uint8_t* hpByte_out, const uint8_t* hpByte_in, int32_t len_in);

}  // namespace dravlin

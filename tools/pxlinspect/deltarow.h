// DeltaRow (PCL XL eDeltaRowCompression) decoding of one image row: a
// uint16 byte count (low byte first), then commands that each replace 1 to 8
// bytes of the seed row after skipping some (command byte: bytes less one in
// its three high bits, the skip in its five low bits, 31 continued by bytes
// added on until one below 255), the replacement bytes after it.
#pragma once

#include <cstdint>
#include <span>

#include "pxlinspect/packbits.h"

namespace dravlin::pxlinspect {

// Decodes one row from the start of `in` over `row`, which holds the seed
// row and becomes the decoded row. A command that would reach past the row,
// or a count or command that runs past `in` or the row's count, is a fault.
UnpackResult delta_row(std::span<const uint8_t> in, std::span<uint8_t> row);

}  // namespace dravlin::pxlinspect

// PackBits (PCL XL eRLECompression) decoding of one image row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace dravlin::pxlinspect {

struct UnpackResult {
    bool ok = false;
    // When ok: the input bytes the row used. Otherwise: where in the input
    // the faulty packet starts.
    size_t position = 0;
    std::string message;  // what went wrong, when not ok
};

// Decodes packets from the start of `in` until `row` is exactly full. A
// packet that would overfill the row, or input that ends first, is a fault.
// The no-op header 0x80 is skipped.
UnpackResult unpack_row(std::span<const uint8_t> in, std::span<uint8_t> row);

}  // namespace dravlin::pxlinspect

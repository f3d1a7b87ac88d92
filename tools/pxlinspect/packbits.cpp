/*
 * Expands PackBits packets into one row until it is exactly full. Each packet is checked against
 * both the input left and the room left before a byte is written. `p` stays at the packet's header
 * until it is done, so a fault points at its start.
 */
#include "pxlinspect/packbits.h"

#include <algorithm>

namespace dravlin::pxlinspect {

UnpackResult unpack_row(std::span<const uint8_t> in, std::span<uint8_t> row) {
    size_t p = 0;
    size_t filled = 0;
    auto fault = [&](std::string message) { return UnpackResult{false, p, std::move(message)}; };
    // Stops as soon as the row is full; the bytes after it are left for the next row.
    while (filled < row.size()) {
        if (p >= in.size()) {
            return fault("data ends after " + std::to_string(filled) + " of the row's " + std::to_string(row.size()) +
                         " bytes");
        }
        const uint8_t header = in[p];
        if (header == 0x80) {
            ++p;
            continue;
        }
        const bool literal = header < 0x80;
        // Header 2 announces 3 literal bytes; header 0xFE repeats one byte 257 - 254 = 3 times.
        // 0x80 must be gone by now, or it would count as a run of 129.
        const size_t count = literal ? size_t{header} + 1 : 257 - size_t{header};
        const size_t packet_size = literal ? count + 1 : 2;
        if (in.size() - p < packet_size) {
            return fault(std::string(literal ? "literal" : "run") + " packet of " + std::to_string(count) +
                         " bytes runs past the end of the block's data");
        }
        if (row.size() - filled < count) {
            return fault(std::string(literal ? "literal" : "run") + " packet of " + std::to_string(count) +
                         " bytes after " + std::to_string(filled) + " decodes the row past its " +
                         std::to_string(row.size()) + " bytes");
        }
        uint8_t* target = row.data() + filled;
        if (literal) {
            std::copy_n(in.data() + p + 1, count, target);
        } else {
            std::fill_n(target, count, in[p + 1]);
        }
        filled += count;
        p += packet_size;
    }
    return UnpackResult{true, p, {}};
}

}  // namespace dravlin::pxlinspect

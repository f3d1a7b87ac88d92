/*
 * Assembles the bytes of a JPEG 2000 codestream and of a JPEG, marker by marker. Each builder
 * prepares the bodies of its segments and segment puts marker and length before them; markers that
 * carry no length are written with big_endian16 alone. Literals holding zero bytes are given an
 * explicit length, since a std::string made from a plain literal ends at the first zero.
 */
#include "support/image_headers.h"

namespace dravlin::test {

namespace {

// The length counts its own two bytes but not the marker: a body of 10 bytes is announced as 12.
// Bodies must stay within 65533 bytes, as big_endian16 keeps only the low 16 bits.
std::string segment(unsigned marker, const std::string& body) {
    return big_endian16(marker) + big_endian16(static_cast<unsigned>(body.size() + 2)) + body;
}

}  // namespace

std::string big_endian16(unsigned v) { return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }

std::string big_endian32(uint32_t v) { return big_endian16(v >> 16) + big_endian16(v & 0xFFFF); }

std::string jpx_codestream(uint32_t width, uint32_t height, const std::string& subsampling, uint32_t x0, uint32_t y0) {
    const size_t components = subsampling.size() / 2;
    // The tile has the size of the whole grid and starts at its origin, so one tile covers the
    // image whatever x0 and y0 are.
    std::string siz = big_endian16(0) + big_endian32(width) + big_endian32(height) + big_endian32(x0) +
                      big_endian32(y0) + big_endian32(width) + big_endian32(height) + big_endian32(0) +
                      big_endian32(0) + big_endian16(static_cast<unsigned>(components));
    // The depth is stored less one, so 7 means 8 bits, unsigned.
    for (size_t c = 0; c < components; ++c) siz += std::string("\x07", 1) + subsampling.substr(2 * c, 2);
    // No progression order change, one layer, five levels, 64 x 64 code
    // blocks, the reversible transform; no quantization.
    const std::string cod = std::string("\0\0", 2) + big_endian16(1) + std::string("\x00\x05\x04\x04\x00\x01", 6);
    // One style byte, then an exponent for each of the 16 subbands of five levels (3 x 5 + 1).
    const std::string qcd = std::string(17, '\x40');
    // A tile part length of 0 means that it runs up to the end marker.
    const std::string sot = big_endian16(0) + big_endian32(0) + std::string("\x00\x01", 2);
    return big_endian16(0xFF4F) + segment(0xFF51, siz) + segment(0xFF52, cod) + segment(0xFF5C, qcd) +
           segment(0xFF90, sot) + big_endian16(0xFF93) + std::string(16, '\0') + big_endian16(0xFFD9);
}

std::string jpeg_headers(unsigned sof, uint16_t width, uint16_t height, const std::string& sampling) {
    const std::string dqt = std::string(1, '\0') + std::string(64, '\x01');
    // A JPEG frame gives the height before the width.
    std::string frame = "\x08" + big_endian16(height) + big_endian16(width) + std::string(1, static_cast<char>(sampling.size()));
    std::string scan(1, static_cast<char>(sampling.size()));
    for (size_t c = 0; c < sampling.size(); ++c) {
        frame += std::string(1, static_cast<char>(c + 1)) + sampling[c] + '\0';
        scan += std::string(1, static_cast<char>(c + 1)) + '\0';
    }
    scan += std::string(3, '\0');
    // One code of length 1, none of the 15 longer lengths, and the symbol 0 it stands for.
    const std::string dht = std::string("\x00\x01", 2) + std::string(15, '\0') + std::string(1, '\0');
    return big_endian16(0xFFD8) + segment(0xFFDB, dqt) + segment(sof, frame) + segment(0xFFC4, dht) +
           segment(0xFFDA, scan) + std::string(64, '\0') + big_endian16(0xFFD9);
}

}  // namespace dravlin::test

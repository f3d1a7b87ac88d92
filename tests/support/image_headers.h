// Images that are little more than their headers, for the tests of what a
// decoder is told to hold: a JPEG 2000 codestream and a JPEG of any size
// and sampling, each a few hundred bytes.
#pragma once

#include <cstdint>
#include <string>

namespace dravlin::test {

// `v` in big-endian order, 2 and 4 bytes.
std::string big_endian16(unsigned v);
std::string big_endian32(uint32_t v);

// A JPEG 2000 codestream of an image of `width` x `height` from (x0, y0),
// one tile, with a component of 8 bits for each (XRsiz, YRsiz) pair in
// `subsampling`, and one empty tile part.
std::string jpx_codestream(uint32_t width, uint32_t height, const std::string& subsampling = std::string("\x01\x01", 2),
                           uint32_t x0 = 0, uint32_t y0 = 0);

// A JPEG whose frame header (marker `sof`: 0xFFC0 sequential, 0xFFC2
// progressive) says `width` x `height`, with a component for each
// sampling byte (H << 4 | V) of `sampling`, and one empty scan.
std::string jpeg_headers(unsigned sof, uint16_t width, uint16_t height, const std::string& sampling);

}  // namespace dravlin::test

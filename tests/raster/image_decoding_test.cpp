// What a decoder holds of its own, read from an image's header: the sizes
// of JPEG 2000 codestreams (bare and in a JP2 file) and progressive JPEGs,
// and nothing for headers that are cut short or say something else.

#include "raster/image_decoding.h"

#include "support/image_headers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace dravlin::raster {
namespace {

using test::big_endian32;
using test::jpeg_headers;
using test::jpx_codestream;

// The length field counts its own four bytes and the four of the type, hence the 8: "ftyp" with
// the body "jp2 " gives 12. The type must be four characters for that to hold.
std::string box(const std::string& type, const std::string& body) {
    return big_endian32(static_cast<uint32_t>(body.size() + 8)) + type + body;
}

struct Case {
    const char* what;
    std::string bytes;
    // Four bytes a sample, summed over the components at their own sizes: 1001 x 1001 with an
    // offset of 1 leaves 1000 x 1000, and two halved components add 500 x 500 each, so 6,000,000
    // bytes.
    size_t jpx;
    // 128 bytes for each 8 x 8 block of each component: 16 x 16 in 4:2:0 has 4 + 1 + 1 blocks, 768
    // bytes. A sequential JPEG expects 0.
    size_t jpeg;
};

TEST(ImageDecoding, HeadersTellWhatTheDecoderHolds) {
    // Its expected 6,400,000,000 bytes pass 32 bits, so the products below start from a size_t.
    const std::string grey40k = jpx_codestream(40000, 40000);
    const Case cases[] = {
        {"a bare codestream, 40000 x 40000 grey", grey40k, size_t{40000} * 40000 * 4, 0},
        {"the same in a JP2 file", box("jP  ", "\r\n\x87\n") + box("ftyp", "jp2 ") + box("jp2c", grey40k),
         size_t{40000} * 40000 * 4, 0},
        {"three components, two halved", jpx_codestream(1001, 1001, std::string("\x01\x01\x02\x02\x02\x02", 6), 1, 1),
         (size_t{1000} * 1000 + 2 * size_t{500} * 500) * 4, 0},
        {"a codestream cut short", grey40k.substr(0, 30), 0, 0},
        {"an offset past the image", jpx_codestream(100, 100, std::string("\x01\x01", 2), 200, 0), 0, 0},
        {"a JP2 box longer than the file", box("jP  ", "\r\n\x87\n") + big_endian32(1000) + "jp2c" + grey40k, 0, 0},
        {"a progressive JPEG, 20000 x 20000, 4:4:4", jpeg_headers(0xFFC2, 20000, 20000, "\x11\x11\x11"), 0,
         size_t{3} * 2500 * 2500 * 128},
        {"a progressive JPEG, 4:2:0", jpeg_headers(0xFFC2, 16, 16, "\x22\x11\x11"), 0, (4 + 1 + 1) * size_t{128}},
        {"a sequential JPEG", jpeg_headers(0xFFC0, 20000, 20000, "\x11\x11\x11"), 0, 0},
        {"a JPEG frame header cut short", jpeg_headers(0xFFC2, 20000, 20000, "\x11\x11\x11").substr(0, 80), 0, 0},
        {"no image at all", "not an image", 0, 0},
    };
    for (const Case& c : cases) {
        const auto* data = reinterpret_cast<const unsigned char*>(c.bytes.data());
        // Both readers see every case, so each must also answer 0 for the other's format.
        EXPECT_EQ(jpx_bytes(data, c.bytes.size()), c.jpx) << c.what;
        EXPECT_EQ(progressive_jpeg_bytes(data, c.bytes.size()), c.jpeg) << c.what;
    }
}

}  // namespace
}  // namespace dravlin::raster

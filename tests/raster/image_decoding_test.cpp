// What a decoder holds of its own, read from an image's header: the sizes
// of JPEG 2000 codestreams (bare and in a JP2 file) and progressive JPEGs,
// and nothing for headers that are cut short or say something else.

#include "raster/image_decoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace dravlin::raster {
namespace {

std::string be16(unsigned v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string be32(uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

// SOC and SIZ of an image of w x h from (x0, y0), with components of the
// given subsampling (XRsiz, YRsiz).
std::string codestream(uint32_t w, uint32_t h, uint32_t x0, uint32_t y0, const std::string& subsampling) {
    const size_t components = subsampling.size() / 2;
    std::string siz = be16(0) + be32(w) + be32(h) + be32(x0) + be32(y0) + be32(w) + be32(h) + be32(0) + be32(0) +
                      be16(static_cast<unsigned>(components));
    for (size_t c = 0; c < components; ++c) siz += std::string("\x07", 1) + subsampling.substr(2 * c, 2);
    return be16(0xFF4F) + be16(0xFF51) + be16(static_cast<unsigned>(siz.size() + 2)) + siz + be16(0xFF90);
}

std::string box(const std::string& type, const std::string& body) { return be32(body.size() + 8) + type + body; }

// SOI and a frame header (marker `sof`) of w x h, with components of the
// given sampling factors (H << 4 | V).
std::string jpeg(unsigned sof, uint16_t w, uint16_t h, const std::string& sampling) {
    std::string frame = "\x08" + be16(h) + be16(w) + std::string(1, static_cast<char>(sampling.size()));
    for (size_t c = 0; c < sampling.size(); ++c) frame += std::string(1, static_cast<char>(c + 1)) + sampling[c] + '\0';
    const std::string app = "JFIF";
    return be16(0xFFD8) + be16(0xFFE0) + be16(app.size() + 2) + app + be16(sof) + be16(frame.size() + 2) + frame;
}

struct Case {
    const char* what;
    std::string bytes;
    size_t jpx;
    size_t jpeg;
};

TEST(ImageDecoding, HeadersTellWhatTheDecoderHolds) {
    const std::string grey40k = codestream(40000, 40000, 0, 0, "\x01\x01");
    const Case cases[] = {
        {"a bare codestream, 40000 x 40000 grey", grey40k, size_t{40000} * 40000 * 4, 0},
        {"the same in a JP2 file", box("jP  ", "\r\n\x87\n") + box("ftyp", "jp2 ") + box("jp2c", grey40k),
         size_t{40000} * 40000 * 4, 0},
        {"three components, two halved", codestream(1001, 1001, 1, 1, std::string("\x01\x01\x02\x02\x02\x02", 6)),
         (size_t{1000} * 1000 + 2 * size_t{500} * 500) * 4, 0},
        {"a codestream cut short", grey40k.substr(0, 30), 0, 0},
        {"an offset past the image", codestream(100, 100, 200, 0, "\x01\x01"), 0, 0},
        {"a JP2 box longer than the file", box("jP  ", "\r\n\x87\n") + be32(1000) + "jp2c" + grey40k, 0, 0},
        {"a progressive JPEG, 20000 x 20000, 4:4:4", jpeg(0xFFC2, 20000, 20000, "\x11\x11\x11"), 0,
         size_t{3} * 2500 * 2500 * 128},
        {"a progressive JPEG, 4:2:0", jpeg(0xFFC2, 16, 16, "\x22\x11\x11"), 0, (4 + 1 + 1) * size_t{128}},
        {"a sequential JPEG", jpeg(0xFFC0, 20000, 20000, "\x11\x11\x11"), 0, 0},
        {"a JPEG frame header cut short", jpeg(0xFFC2, 20000, 20000, "\x11\x11\x11").substr(0, 20), 0, 0},
        {"no image at all", "not an image", 0, 0},
    };
    for (const Case& c : cases) {
        const auto* data = reinterpret_cast<const unsigned char*>(c.bytes.data());
        EXPECT_EQ(jpx_bytes(data, c.bytes.size()), c.jpx) << c.what;
        EXPECT_EQ(progressive_jpeg_bytes(data, c.bytes.size()), c.jpeg) << c.what;
    }
}

}  // namespace
}  // namespace dravlin::raster

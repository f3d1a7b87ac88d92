#include "raster/image_decoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "raster/fitz_engine.h"

namespace dravlin::raster {

namespace {

// a * b, or SIZE_MAX when it does not fit.
size_t times(size_t a, size_t b) {
    size_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? SIZE_MAX : product;
}

unsigned be16(const unsigned char* p) { return static_cast<unsigned>(p[0]) << 8 | p[1]; }
uint64_t be32(const unsigned char* p) { return uint64_t{be16(p)} << 16 | be16(p + 2); }

// The samples of the codestream of `size` bytes at `data`: its SOC marker,
// then SIZ (Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, four tile fields, Csiz,
// then Ssiz, XRsiz, YRsiz for each component).
size_t codestream_bytes(const unsigned char* data, size_t size) {
    if (size < 4 + 38 || be16(data) != 0xFF4F || be16(data + 2) != 0xFF51) return 0;
    const unsigned char* siz = data + 4;
    const size_t length = be16(siz);
    const size_t components = be16(siz + 36);
    if (length < 38 + 3 * components || length > size - 4) return 0;
    const uint64_t x = be32(siz + 4), y = be32(siz + 8), x0 = be32(siz + 12), y0 = be32(siz + 16);
    if (x0 >= x || y0 >= y) return 0;
    size_t bytes = 0;
    for (size_t c = 0; c < components; ++c) {
        const uint64_t dx = std::max<unsigned>(siz[38 + 3 * c + 1], 1), dy = std::max<unsigned>(siz[38 + 3 * c + 2], 1);
        const size_t samples = times(static_cast<size_t>((x - x0 + dx - 1) / dx), static_cast<size_t>((y - y0 + dy - 1) / dy));
        bytes = std::min(times(samples, 4), SIZE_MAX - bytes) + bytes;
    }
    return bytes;
}

bool is_frame_header(unsigned marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool is_progressive(unsigned marker) { return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE; }

// The coefficients of the frame header whose segment (after its length)
// is `segment` of `length` bytes.
size_t coefficient_bytes(const unsigned char* segment, size_t length) {
    // P, Y, X, Nf, then Nf times (C, H << 4 | V, Tq).
    if (length < 6) return 0;
    const size_t rows = be16(segment + 1);
    const size_t columns = be16(segment + 3);
    const size_t components = segment[5];
    if (length < 6 + 3 * components) return 0;
    unsigned h_most = 1, v_most = 1;
    for (size_t c = 0; c < components; ++c) {
        h_most = std::max(h_most, static_cast<unsigned>(segment[6 + 3 * c + 1] >> 4));
        v_most = std::max(v_most, static_cast<unsigned>(segment[6 + 3 * c + 1] & 15));
    }
    size_t bytes = 0;
    for (size_t c = 0; c < components; ++c) {
        const unsigned h = std::max(1u, static_cast<unsigned>(segment[6 + 3 * c + 1] >> 4));
        const unsigned v = std::max(1u, static_cast<unsigned>(segment[6 + 3 * c + 1] & 15));
        const size_t width = (columns * h + h_most - 1) / h_most;
        const size_t height = (rows * v + v_most - 1) / v_most;
        bytes += ((width + 7) / 8) * ((height + 7) / 8) * 64 * 2;
    }
    return bytes;
}

}  // namespace

size_t jpx_bytes(const unsigned char* data, size_t size) {
    if (size >= 2 && be16(data) == 0xFF4F) return codestream_bytes(data, size);
    // A JP2 file: boxes of (length, type[, long length]); the codestream is
    // the contents of "jp2c".
    size_t at = 0;
    while (at + 8 <= size) {
        uint64_t length = be32(data + at);
        size_t header = 8;
        if (length == 1) {
            if (at + 16 > size) return 0;
            length = be32(data + at + 8) << 32 | be32(data + at + 12);
            header = 16;
        } else if (length == 0) {
            length = size - at;
        }
        if (length < header || length > size - at) return 0;
        if (std::memcmp(data + at + 4, "jp2c", 4) == 0) return codestream_bytes(data + at + header, length - header);
        at += length;
    }
    return 0;
}

size_t progressive_jpeg_bytes(const unsigned char* data, size_t size) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 0;
    size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF) return 0;
        const unsigned marker = data[at + 1];
        if (marker == 0xFF) {  // a fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return 0;  // scan data, or the end, before any frame header
        const size_t length = be16(data + at + 2);
        if (length < 2 || at + 2 + length > size) return 0;
        if (is_frame_header(marker)) return is_progressive(marker) ? coefficient_bytes(data + at + 4, length - 2) : 0;
        at += 2 + length;
    }
    return 0;
}

bool decoder_may_hold(size_t bytes) {
    const std::shared_ptr<FitzEngine> engine = FitzEngine::current();
    if (!engine || bytes <= engine->limit()) return true;
    engine->refuse();
    return false;
}

size_t image_decoder_bytes(fz_context* ctx, fz_image* image) {
    fz_compressed_buffer* compressed = fz_compressed_image_buffer(ctx, image);
    if (compressed == nullptr || compressed->buffer == nullptr) return 0;
    unsigned char* data = nullptr;
    const size_t size = fz_buffer_storage(ctx, compressed->buffer, &data);
    switch (compressed->params.type) {
        case FZ_IMAGE_JPX: return jpx_bytes(data, size);
        case FZ_IMAGE_JPEG: return progressive_jpeg_bytes(data, size);
        default: return 0;
    }
}

}  // namespace dravlin::raster

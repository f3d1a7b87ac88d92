/*
 * Converts a band's pixels to grey rows and packs them into one buffer, measuring two codings of
 * the same rows against each other. A caller sizes the block buffer with block_buffer_bytes and
 * hands it to code_band, which appends PackBits rows to it while feeding the same rows to a
 * DeltaBand, and at the end keeps the smaller result. BandCode then owns whichever buffer was
 * kept. When the steps enter every pixel, clear_outside_ink has to run before any row is
 * converted.
 */
#include "raster/band_coding.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "pclxl/packbits.h"
#include "raster/delta_band.h"
#include "pclxl/stream_choice.h"

namespace dravlin::raster {

BandCode::~BandCode() { std::free(data); }

// The source is left with null data and zero bytes, so its destructor frees nothing and the buffer
// has one owner.
BandCode::BandCode(BandCode&& other) noexcept
    : blocks(std::move(other.blocks)),
      data(std::exchange(other.data, nullptr)),
      bytes(std::exchange(other.bytes, 0)),
      compression(other.compression),
      white(other.white) {}

BandCode& BandCode::operator=(BandCode&& other) noexcept {
    // Without this test a self-move would free the buffer and then keep the dangling pointer.
    if (this != &other) {
        std::free(data);
        blocks = std::move(other.blocks);
        data = std::exchange(other.data, nullptr);
        bytes = std::exchange(other.bytes, 0);
        compression = other.compression;
        white = other.white;
    }
    return *this;
}

namespace {

// The row's ink span within its W pixels.
InkSpan span_of(const DrawnBand& band, int32_t line) {
    InkSpan span = band.page->ink(band.y + line);
    span.end = std::min(span.end, band.W);
    return span;
}

// The code of a row of W white bytes, made once per width on each thread.
const std::vector<uint8_t>& white_row_code(int32_t W) {
    // Thread-local, so no lock is needed; the returned reference holds its content until this
    // thread asks for another width.
    thread_local int32_t width = 0;
    thread_local std::vector<uint8_t> code;
    if (width != W) {
        const std::vector<uint8_t> white(static_cast<size_t>(W), 255);
        // Room for the worst case, one extra byte per 128 begun: W = 5216 gives 5216 + 41 = 5257.
        // The next line cuts it to the coded length.
        code.resize(static_cast<size_t>(W) + (static_cast<size_t>(W) + 127) / 128);
        code.resize(img_TiffEncode(code.data(), white.data(), W));
        width = W;
    }
    return code;
}

}  // namespace

bool enters_every_pixel(const GreySteps& steps) { return steps.color || steps.tone; }

void grey_row_of_band(const DrawnBand& band, int32_t line, const GreySteps& steps, uint8_t* grey) {
    // Computed only when called, because a band without ink may come with null pixels.
    const auto row = [&] { return band.pixels + static_cast<size_t>(line) * kBandStride; };
    if (enters_every_pixel(steps)) {
        convert_row(row(), grey, band.W, steps);
        return;
    }
    std::memset(grey, 255, static_cast<size_t>(band.W));
    const InkSpan span = span_of(band, line);
    if (!span.empty()) convert_row(row() + span.first * 4, grey + span.first, span.end - span.first, steps);
}

void clear_outside_ink(const PagePicture& page, int32_t y, int32_t R, uint8_t* pixels) {
    for (int32_t line = 0; line < R; ++line) {
        uint8_t* row = pixels + static_cast<size_t>(line) * kBandStride;
        const InkSpan span = page.ink(y + line);
        if (span.empty()) {
            std::memset(row, 0, kBandStride);
            continue;
        }
        std::memset(row, 0, static_cast<size_t>(span.first) * 4);
        // The clearing runs to the end of the stride, past the raster's width. It needs span.end *
        // 4 to be at most kBandStride, or the unsigned size would wrap.
        std::memset(row + span.end * 4, 0, kBandStride - static_cast<size_t>(span.end) * 4);
    }
}

namespace {

bool is_white(const uint8_t* grey, int32_t W) {
    for (int32_t x = 0; x < W; ++x)
        if (grey[x] != 255) return false;
    return true;
}

// The band's rows as one DeltaRow block in place of its PackBits blocks,
// when that is fewer bytes with the ReadImage headers counted.
void take_delta_when_smaller(DeltaBand& delta, const DrawnBand& band, BandCode* code) {
    constexpr size_t kReadImageHeader = 20;
    // A tie keeps PackBits. With 10000 bytes in 2 blocks, PackBits counts as 10040, so DeltaRow is
    // taken at 10019 bytes (10039) but not at 10020.
    if (delta.bytes() + kReadImageHeader >= code->bytes + kReadImageHeader * code->blocks.size()) return;
    std::free(code->data);
    code->bytes = delta.bytes();
    code->data = delta.take();
    code->blocks = {{0, static_cast<uint16_t>(band.R), static_cast<int32_t>(code->bytes), 0}};
    code->compression = eDeltaRowCompression;
}

}  // namespace

void code_band(const DrawnBand& band, const GreySteps& steps, uint8_t* row, uint8_t* block_buffer,
               BandBufferAllocator allocate, BandCode* code) {
    code->blocks.clear();
    // Frees what an earlier use left in `code`; that must not be `block_buffer` itself.
    std::free(code->data);
    code->data = block_buffer;
    code->bytes = 0;
    code->compression = eRLECompression;
    code->white = true;
    BandCode::Block block{0, 0, 0, 0};
    int32_t used = 0;
    const bool every_pixel = enters_every_pixel(steps);
    const std::vector<uint8_t>& white = white_row_code(band.W);
    DeltaBand delta;
    const bool delta_row = g_streamChoice.delta_row && delta.start(band.W, band.R, allocate);
    for (int32_t line = 0; line < band.R; ++line) {
        uint8_t* next = block_buffer + used;
        int32_t coded;
        if (!every_pixel && span_of(band, line).empty()) {
            std::memcpy(next, white.data(), white.size());
            coded = static_cast<int32_t>(white.size());
            // Null stands for a white row; it is still added so that the delta coder sees every
            // row of the band in order.
            if (delta_row) delta.add(nullptr);
        } else {
            grey_row_of_band(band, line, steps, row);
            coded = img_TiffEncode(next, row, band.W);
            // PackBits codes every row one way: only a white row codes
            // to the white row's bytes.
            code->white = code->white && static_cast<size_t>(coded) == white.size() &&
                          std::memcmp(next, white.data(), white.size()) == 0;
            if (delta_row) delta.add(row);
        }
        used += coded;
        block.bytes += coded;
        block.rows += 1;
        // For W = 5216 and R = 512 the limit is 2670592 bytes. Rows that each code to 5257 bytes
        // reach it at row 509 (2675813), leaving a second block with startLine 509 and 3 rows.
        if (block.bytes >= band.W * band.R) {
            code->blocks.push_back(block);
            // The next block's bytes follow in the buffer: a band's coded
            // rows together take at most W x R x 129 / 128 bytes.
            block = {static_cast<uint16_t>(block.startLine + block.rows), 0, 0, used};
        }
    }
    if (block.rows > 0) code->blocks.push_back(block);
    code->bytes = static_cast<size_t>(used);
    if (delta_row) take_delta_when_smaller(delta, band, code);
    // A coded band waits for its turn to be sent: it keeps only its bytes.
    if (code->data == block_buffer) {
        // When realloc fails the old buffer is still valid and `code` goes on holding it at full
        // size. A band taken over by DeltaRow skips this, its block buffer being freed already.
        if (void* kept = std::realloc(block_buffer, code->bytes)) code->data = static_cast<uint8_t*>(kept);
    }
}

size_t block_buffer_bytes(int32_t W, int32_t R, bool white) {
    // Exact, with no spare room: it holds only if code_band copies the white code for every row,
    // so no row may have ink and the steps must not enter every pixel.
    if (white) return white_row_code(W).size() * static_cast<size_t>(R);
    return static_cast<size_t>(W) * 2 * kBandRows;
}

bool band_is_white(const DrawnBand& band, const GreySteps& steps, uint8_t* row) {
    for (int32_t line = 0; line < band.R; ++line) {
        grey_row_of_band(band, line, steps, row);
        if (!is_white(row, band.W)) return false;
    }
    return true;
}

}  // namespace dravlin::raster

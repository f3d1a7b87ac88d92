#include "render/band_pipeline.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "pclxl/image.h"
#include "pclxl/tags.h"
#include "pclxl/stream_choice.h"
#include "raster/band_coding.h"
#include "raster/memory_ceiling.h"
#include "sink/print_sink.h"
#include "sink/sink.h"

namespace dravlin {

namespace {

void begin_image(int32_t W, int32_t y, int32_t R) {
    const auto w16 = static_cast<uint16_t>(W);
    const auto r16 = static_cast<uint16_t>(R);
    PCLXL_SetBeginImage(eDirectPixel, e8Bit, 0, static_cast<uint16_t>(y), w16, r16, w16, r16);
}

// A coded band: BeginImage, every block's ReadImage and bytes, EndImage;
// nothing for a white band when the job leaves those out.
void send_code(const raster::BandCode& code, int32_t W, int32_t y, int32_t R) {
    if (g_streamChoice.skip_white && code.white) return;
    begin_image(W, y, R);
    for (const raster::BandCode::Block& block : code.blocks) {
        PCLXL_SetReadImage(block.startLine, block.rows, code.compression, block.bytes);
        sink_write(code.data + block.offset, block.bytes);
    }
    PCLXL_EndImage();
}

// A band the main thread converts: with the colour library's steps (which
// are entered here, on the main thread, pixel by pixel), or without a block
// buffer, when every row goes uncompressed as a block of its own. False,
// with the reason, when there is no memory for its rows: nothing was sent.
bool send_pixels(const raster::BandWorkers& workers, const raster::DrawnBand& band, const raster::GreySteps& steps,
                 std::string* failure) {
    const uint64_t refusals = raster::ceiling_refusals();
    auto* row = static_cast<uint8_t*>(workers.allocate(raster::BandBuffer::Row, static_cast<size_t>(band.W)));
    if (row == nullptr) {
        *failure = raster::refused_memory_text(refusals);
        return false;
    }
    auto* block = static_cast<uint8_t*>(
        workers.allocate(raster::BandBuffer::Block, static_cast<size_t>(band.W) * 2 * kBandHeight));
    if (block != nullptr) {
        raster::BandCode code;
        raster::code_band(band, steps, row, block, workers.allocator(), &code);
        send_code(code, band.W, band.y, band.R);
    } else if (!g_streamChoice.skip_white || !raster::band_is_white(band, steps, row)) {
        begin_image(band.W, band.y, band.R);
        for (int32_t line = 0; line < band.R; ++line) {
            raster::grey_row_of_band(band, line, steps, row);
            PCLXL_SetReadImage(static_cast<uint16_t>(line), 1, eNoCompression, band.W);
            sink_write(row, band.W);
        }
        PCLXL_EndImage();
    }
    std::free(row);
    return true;
}

}  // namespace

BandsSent SendPageBands(raster::BandWorkers& workers, uint64_t page, int32_t W, int32_t H, std::string* failure) {
    // W and H come from page_raster_size: 0 to 5216 and 0 to 8400, so every
    // size below fits its type.
    if (W <= 0 || H <= 0) return BandsSent::Sent;
    if (!workers.can_draw()) return BandsSent::NoBandBuffer;
    for (int32_t y = 0, band = 0; y < H; y += kBandHeight, ++band) {
        raster::FinishedBand done = workers.take(page, band);
        const int32_t R = H - y < kBandHeight ? H - y : kBandHeight;
        switch (done.kind) {
            case raster::FinishedBand::Kind::Coded: send_code(done.code, W, y, R); break;
            case raster::FinishedBand::Kind::Pixels: {
                if (raster::enters_every_pixel(workers.steps())) raster::clear_outside_ink(*done.picture, y, R, done.pixels);
                const bool sent = send_pixels(workers, {done.picture, done.pixels, y, W, R}, workers.steps(), failure);
                workers.give_back(done.pixels);
                if (!sent) return BandsSent::DrawFailed;
                break;
            }
            case raster::FinishedBand::Kind::Failed: *failure = done.failure; return BandsSent::DrawFailed;
        }
        if (PeerIsGone()) return BandsSent::PeerGone;
    }
    return BandsSent::Sent;
}

}  // namespace dravlin

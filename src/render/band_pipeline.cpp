#include "render/band_pipeline.h"

#include <cstdlib>
#include <cstring>

#include "jobinfo/job_info.h"
#include "pclxl/image.h"
#include "pclxl/packbits.h"
#include "pclxl/tags.h"
#include "render/grey_row.h"
#include "sink/print_sink.h"
#include "sink/sink.h"

namespace dravlin {

static void* default_allocator(BandBuffer, size_t size) { return std::malloc(size); }

static BandBufferAllocator g_allocateBandBuffer = default_allocator;

void set_band_buffer_allocator(BandBufferAllocator allocator) {
    g_allocateBandBuffer = allocator != nullptr ? allocator : default_allocator;
}

namespace {

// The ReadImage block being gathered in the block buffer.
struct Block {
    uint8_t* buffer;     // block buffer, W x 2 x 512 bytes
    uint16_t startLine;  // first row of the block, from the band's first row
    uint16_t rows;
    int32_t bytes;
    uint8_t* next;       // where the next coded row goes
};

void start_block(Block& block, uint16_t startLine) {
    block.startLine = startLine;
    block.rows = 0;
    block.bytes = 0;
    block.next = block.buffer;
}

void send_block(const Block& block) {
    PCLXL_SetReadImage(block.startLine, block.rows, eRLECompression, block.bytes);
    sink_write(block.buffer, block.bytes);
}

// Codes the row into the block; sends the block once it holds W x R bytes.
void gather_row(Block& block, const uint8_t* row, int32_t W, int32_t R) {
    const uint16_t coded = img_TiffEncode(block.next, row, W);
    block.bytes += coded;
    block.rows += 1;
    block.next += coded;
    if (block.bytes >= W * R) {
        send_block(block);
        start_block(block, static_cast<uint16_t>(block.startLine + block.rows));
    }
}

void send_row_uncompressed(const uint8_t* row, int32_t W, uint16_t startLine) {
    PCLXL_SetReadImage(startLine, 1, eNoCompression, W);
    sink_write(row, W);
}

// Rows of the band copied out of the target at a time into the band buffer,
// each piece converted while it is still in the cache. The target holds the
// band's pixels already, so the buffer needs only this many rows.
constexpr int32_t kCopyRows = 16;

// The page's bands are the render target's own, so that each band's pixels
// come from one band buffer of the target.
static_assert(kBandHeight == platform::kBandRows);

// Copies rows `line` to `line + rows` of the band starting at page row y
// into the band buffer; a failed copy leaves them transparent, which is
// white, and gives false. The band is one band of the target (both are 512
// rows from the page's top), so its pieces are all copied or all
// transparent.
bool copy_rows(platform::RenderTarget& target, int32_t W, int32_t y, int32_t line, int32_t rows,
               uint8_t* band) {
    const size_t stride = static_cast<size_t>(W) * 4;
    if (target.copy_pixels(0, y + line, W, rows, band, stride, stride * static_cast<size_t>(rows))) return true;
    std::memset(band, 0, stride * static_cast<size_t>(rows));
    return false;
}

// One band of R rows from row y: a complete image of its own. False when
// the band could not be drawn (it is then sent transparent, so that the
// image stays whole).
bool send_band(platform::RenderTarget& target, int32_t W, int32_t y, int32_t R, uint8_t* band,
               uint8_t* blockBuffer, const GreySteps& steps) {
    const size_t stride = static_cast<size_t>(W) * 4;
    auto* row = static_cast<uint8_t*>(g_allocateBandBuffer(BandBuffer::Row, static_cast<size_t>(W)));
    if (row == nullptr) return true;
    std::memset(row, 0, static_cast<size_t>(W));

    const auto w16 = static_cast<uint16_t>(W);
    const auto r16 = static_cast<uint16_t>(R);
    PCLXL_SetBeginImage(eDirectPixel, e8Bit, 0, static_cast<uint16_t>(y), w16, r16, w16, r16);
    Block block{blockBuffer, 0, 0, 0, blockBuffer};
    bool drawn = true;
    for (int32_t line = 0; line < R; ++line) {
        if (line % kCopyRows == 0) {
            drawn = copy_rows(target, W, y, line, R - line < kCopyRows ? R - line : kCopyRows, band) && drawn;
        }
        convert_row(band + stride * static_cast<size_t>(line % kCopyRows), row, W, steps);
        if (blockBuffer != nullptr) {
            gather_row(block, row, W, R);
        } else {
            send_row_uncompressed(row, W, static_cast<uint16_t>(line));
        }
    }
    if (block.rows > 0) send_block(block);
    PCLXL_EndImage();
    std::free(row);
    return drawn;
}

}  // namespace

BandsSent SendPageBands(platform::RenderTarget& target, int32_t W, int32_t H) {
    // W and H come from page_raster_size: 0 to 5216 and 0 to 8400, so every
    // size below fits its type.
    if (W <= 0 || H <= 0) return BandsSent::Sent;
    const size_t bandSize = static_cast<size_t>(W) * 4 * kCopyRows;
    auto* band = static_cast<uint8_t*>(g_allocateBandBuffer(BandBuffer::Band, bandSize));
    if (band == nullptr) return BandsSent::NoBandBuffer;
    const size_t blockSize = static_cast<size_t>(W) * 2 * kBandHeight;
    auto* blockBuffer = static_cast<uint8_t*>(g_allocateBandBuffer(BandBuffer::Block, blockSize));

    const GreySteps steps = grey_steps_of_job(printJobInfo);
    BandsSent sent = BandsSent::Sent;
    for (int32_t y = 0; y < H && sent == BandsSent::Sent;) {
        const int32_t R = H - y < kBandHeight ? H - y : kBandHeight;
        if (!send_band(target, W, y, R, band, blockBuffer, steps)) sent = BandsSent::DrawFailed;
        else if (PeerIsGone()) sent = BandsSent::PeerGone;
        y += R;
    }
    std::free(blockBuffer);
    std::free(band);
    return sent;
}

}  // namespace dravlin

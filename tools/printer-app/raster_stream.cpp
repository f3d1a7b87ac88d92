#include "raster_stream.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "pclxl/image.h"
#include "pclxl/packbits.h"
#include "pclxl/session.h"
#include "pclxl/tags.h"
#include "pjl/job_start.h"
#include "pjl/pjl_header.h"
#include "render/band_pipeline.h"
#include "render/page_raster.h"
#include "sink/print_sink.h"

namespace dravlin::printer_app {

namespace {

// The stream the writers of this thread write to: each call of a
// RasterStream sets it for its own length, so that streams of several
// printers are written at once, each on its job's thread.
thread_local RasterStream* t_current = nullptr;

class Current {
public:
    explicit Current(RasterStream* stream) : previous_(t_current) { t_current = stream; }
    ~Current() { t_current = previous_; }
    Current(const Current&) = delete;
    Current& operator=(const Current&) = delete;

private:
    RasterStream* previous_;
};

}  // namespace

// The sink of the whole process: the writers' bytes go to the stream of
// their thread.
int32_t write_to_current_stream(const void* msg, int32_t len) {
    if (t_current == nullptr || len < 0) return 0;
    t_current->write(msg, static_cast<size_t>(len));
    return t_current->failed_ ? 0 : 1;
}

RasterStream::RasterStream(const JobSettings& settings, StreamOut out) : out_(std::move(out)) {
    static std::once_flag sink_set;
    std::call_once(sink_set, [] { set_print_sink(write_to_current_stream); });
    const std::string bytes = info_file_bytes(settings);
    std::memcpy(&job_, bytes.data(), sizeof job_);
}

RasterStream::~RasterStream() = default;

void RasterStream::write(const void* bytes, size_t size) {
    if (failed_ || size == 0) return;
    if (!out_(bytes, size)) failed_ = true;
}

void RasterStream::begin_page(const PageSettings& page, int32_t index) {
    const Current current(this);
    _PRINTPAGE_INFO record{};
    record.dmPaperSize = page.dmPaperSize;
    record.byPaperIndex = page.byPaperIndex;
    record.width = page.width;
    record.height = page.height;
    record.mediaType = page.mediaType;
    if (!begun_) {
        PCLXL_WriteBeginJob(job_.szDocName, job_.szOwnerName, &job_, page.mediaType);
        begun_ = true;
    }
    PCLXL_BeginPage(page.dmPaperSize, 0, page.mediaType, 0, clamp_to_int16(page.width), clamp_to_int16(page.height),
                    static_cast<int16_t>(job_.duplex), static_cast<int16_t>(index));
    const PageRaster raster = page_raster_size(record);
    width_ = raster.width;
    height_ = raster.height;
    rows_ = 0;
    band_top_ = 0;
    band_.assign(static_cast<size_t>(width_) * kBandHeight, 255);
    // Each coded row takes at most W + ceil(W / 128) bytes.
    coded_.resize((static_cast<size_t>(width_) + (static_cast<size_t>(width_) + 127) / 128) * kBandHeight);
}

void RasterStream::add_row(const uint8_t* grey, size_t width) {
    if (rows_ >= height_) return;
    uint8_t* row = band_.data() + static_cast<size_t>(rows_ - band_top_) * static_cast<size_t>(width_);
    const size_t kept = std::min(width, static_cast<size_t>(width_));
    std::memcpy(row, grey, kept);
    std::memset(row + kept, 255, static_cast<size_t>(width_) - kept);
    ++rows_;
    if (rows_ - band_top_ == kBandHeight) send_band();
}

void RasterStream::send_band() {
    const Current current(this);
    const int32_t W = width_;
    const int32_t R = rows_ - band_top_;
    if (W <= 0 || R <= 0) return;
    const auto w16 = static_cast<uint16_t>(W);
    const auto r16 = static_cast<uint16_t>(R);
    PCLXL_SetBeginImage(eDirectPixel, e8Bit, 0, static_cast<uint16_t>(band_top_), w16, r16, w16, r16);
    // The rows are gathered into blocks as a drawn band's are: a block ends
    // when its coded rows reach W x R bytes, or at the band's last row.
    size_t used = 0;
    size_t block_start = 0;
    int32_t block_line = 0;
    int32_t block_rows = 0;
    const auto send_block = [&] {
        PCLXL_SetReadImage(static_cast<uint16_t>(block_line), static_cast<uint16_t>(block_rows), eRLECompression,
                           static_cast<int32_t>(used - block_start));
        sink_write(coded_.data() + block_start, static_cast<int32_t>(used - block_start));
    };
    for (int32_t line = 0; line < R; ++line) {
        used += img_TiffEncode(coded_.data() + used, band_.data() + static_cast<size_t>(line) * W, W);
        ++block_rows;
        if (used - block_start >= static_cast<size_t>(W) * static_cast<size_t>(R)) {
            send_block();
            block_start = used;
            block_line = line + 1;
            block_rows = 0;
        }
    }
    if (block_rows > 0) send_block();
    PCLXL_EndImage();
    band_top_ = rows_;
    std::fill(band_.begin(), band_.end(), 255);
}

void RasterStream::end_page() {
    // Rows not given are white: the band in hand is sent with them, and
    // so is every band after it.
    while (rows_ < height_) {
        const int32_t band_end = std::min(band_top_ + kBandHeight, height_);
        rows_ = band_end;
        send_band();
    }
    if (rows_ > band_top_) send_band();
    const Current current(this);
    PCLXL_EndPage(job_.byCollate != 0 ? 1 : job_.wCopies);
}

void RasterStream::end_job() {
    if (!begun_) return;
    const Current current(this);
    PCLXL_CloseDataSource();
    PCLXL_EndSession(job_.szDocName);
}

}  // namespace dravlin::printer_app

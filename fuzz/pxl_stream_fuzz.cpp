// The inspector on any bytes: read_stream, check_job with the images' pixels
// decoded, the text and summary forms, and every page's raster when it is of
// a size the fuzzer can draw quickly.

#include <cstdint>
#include <span>

#include "pxlinspect/pxl_job.h"
#include "pxlinspect/pxl_reader.h"
#include "pxlinspect/pxl_text.h"

namespace {

// Larger rasters are refused by page_raster or take too long to fill.
constexpr uint64_t kMaxFuzzRasterPixels = uint64_t{1} << 24;

bool quick_to_draw(const dravlin::pxlinspect::Page& page) {
    const uint64_t width = page.raster_width();
    const uint64_t height = page.raster_height();
    return width <= kMaxFuzzRasterPixels && height <= kMaxFuzzRasterPixels &&
           width * height <= kMaxFuzzRasterPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace dravlin::pxlinspect;
    const std::span<const uint8_t> bytes(data, size);
    const Stream stream = read_stream(bytes);
    const Job job = check_job(bytes, stream, true);
    stream_text(stream);
    for (size_t i = 0; i < job.pages.size(); ++i) {
        const Page& page = job.pages[i];
        summary_line(i + 1, page);
        if (quick_to_draw(page)) page_raster(page);
    }
    return 0;
}

// A print stream written from grey rows, as the program writes one from a
// drawn page: the PJL job header from the job record, a PCL XL session of
// 600 units per inch, and every page as 8-bit grey images of 512-row bands,
// each row PackBits-coded. The rows come from elsewhere (pictures and
// rasters PAPPL draws): 0 is black, 255 white.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "jobinfo/info_writer.h"
#include "jobinfo/job_info.h"

namespace dravlin::printer_app {

// Where the stream's bytes go; false when they could not be written, and
// then nothing more is sent.
using StreamOut = std::function<bool(const void* bytes, size_t size)>;

class RasterStream {
public:
    // The stream of the job `settings` describes (its job record; the page
    // records are given page by page), written to `out`.
    RasterStream(const JobSettings& settings, StreamOut out);
    ~RasterStream();
    RasterStream(const RasterStream&) = delete;
    RasterStream& operator=(const RasterStream&) = delete;

    // Starts a page of the paper `page` describes, the `index`th of the
    // job from 0: its raster is that of the page record (page_raster.h),
    // whatever the size of the rows that come.
    void begin_page(const PageSettings& page, int32_t index);
    // The next row of the page, `width` grey bytes: cut to the page's
    // raster, or made up with white; rows past the raster's last are
    // dropped.
    void add_row(const uint8_t* grey, size_t width);
    // Ends the page: rows not given are white.
    void end_page();
    // Ends the stream (the session and the PJL trailer).
    void end_job();

    // The raster of the current page.
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // Whether a write failed.
    bool failed() const { return failed_; }

private:
    void send_band();
    void write(const void* bytes, size_t size);

    _PRINTJOB_INFO job_{};
    StreamOut out_;
    bool failed_ = false;
    bool begun_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t rows_ = 0;       // rows of the page given so far
    int32_t band_top_ = 0;   // page row of the band's first row
    std::vector<uint8_t> band_;   // the band's rows, width_ bytes each
    std::vector<uint8_t> coded_;  // the band's rows PackBits-coded

    friend int32_t write_to_current_stream(const void* msg, int32_t len);
};

}  // namespace dravlin::printer_app

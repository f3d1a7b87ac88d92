/*
 * Draws grey test pages and encodes them as JPEG, PNG, or PWG and Apple raster. All three encoders
 * take their pixels from grey_at, so a page looks alike in each format; the pictures draw page 0,
 * and the raster draws its pages in turn. PNG and raster are written to a MemoryFile through its
 * FILE pointer, while libjpeg fills a buffer of its own. Each function returns a copy of the
 * bytes, made before the buffer behind them is freed.
 */
#include "support/picture_files.h"

#include <cups/raster.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace dravlin::test {

namespace {

// The grey of pixel (x, y) of a page: a frame, and a black square whose
// place moves with the page.
uint8_t grey_at(int x, int y, int width, int height, int page) {
    // The added 1 keeps a frame on pictures narrower than 40 pixels. The width sets its thickness
    // on all four edges: 800 gives 21.
    const int frame = width / 40 + 1;
    if (x < frame || y < frame || x >= width - frame || y >= height - frame) return 96;
    const int side = width / 8;
    // Four places, then again from the first: at width 800 the square is 100 wide and starts at x
    // 100 on page 0, at 400 on page 3 and at 100 again on page 4.
    const int left = side * (1 + page % 4);
    if (x >= left && x < left + side && y >= side && y < 2 * side) return 0;
    return 255;
}

std::vector<uint8_t> grey_rows(int width, int height, int page) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = grey_at(x, y, width, height, page);
    return pixels;
}

// What is written to a memory stream, as a string.
class MemoryFile {
public:
    MemoryFile() : file_(open_memstream(&data_, &size_)) {}
    // Closing comes first, as it may still write to the buffer; the buffer then belongs to the
    // caller of open_memstream and is freed here.
    ~MemoryFile() {
        if (file_) std::fclose(file_);
        std::free(data_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    FILE* get() const { return file_; }
    std::string bytes() {
        // data_ and size_ are only up to date after a flush or close.
        std::fflush(file_);
        return std::string(data_, size_);
    }

private:
    // Declared before file_ so that these initial values are set before open_memstream receives
    // the addresses. The stream keeps those addresses, which is why the object can't be copied.
    char* data_ = nullptr;
    size_t size_ = 0;
    FILE* file_;
};

}  // namespace

std::string grey_jpeg(int width, int height, int dpi) {
    const std::vector<uint8_t> pixels = grey_rows(width, height, 0);
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr errors{};
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer itself and stores its address and size in out and size, final
    // after jpeg_finish_compress; the caller frees it.
    jpeg_mem_dest(&jpeg, &out, &size);
    jpeg.image_width = static_cast<JDIMENSION>(width);
    jpeg.image_height = static_cast<JDIMENSION>(height);
    jpeg.input_components = 1;
    jpeg.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&jpeg);
    // Unit 1 is dots per inch. This must follow jpeg_set_defaults, which resets the density.
    jpeg.density_unit = 1;
    jpeg.X_density = jpeg.Y_density = static_cast<UINT16>(dpi);
    jpeg_start_compress(&jpeg, TRUE);
    // jpeg_write_scanlines advances next_scanline, which moves the loop on.
    while (jpeg.next_scanline < jpeg.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + static_cast<size_t>(jpeg.next_scanline) * width);
        jpeg_write_scanlines(&jpeg, &row, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    std::string bytes(reinterpret_cast<char*>(out), size);
    std::free(out);
    return bytes;
}

std::string grey_png(int width, int height, int dpi) {
    const std::vector<uint8_t> pixels = grey_rows(width, height, 0);
    MemoryFile file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // PNG stores pixels per metre and an inch is 0.0254 m: 300 dpi becomes 3000000 / 254 = 11811,
    // rounded down.
    const auto per_metre = static_cast<png_uint_32>(dpi * 10000 / 254);
    png_set_pHYs(png, info, per_metre, per_metre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, pixels.data() + static_cast<size_t>(y) * width);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file.bytes();
}

std::string grey_raster(RasterKind kind, int pages, int width_pt, int height_pt, const char* type, int dpi) {
    MemoryFile file;
    cups_raster_t* raster = cupsRasterOpenIO(
        [](void* ctx, unsigned char* buffer, size_t bytes) -> ssize_t {
            return static_cast<ssize_t>(std::fwrite(buffer, 1, bytes, static_cast<FILE*>(ctx)));
        },
        file.get(), kind == RasterKind::Pwg ? CUPS_RASTER_WRITE_PWG : CUPS_RASTER_WRITE_APPLE);
    // Points become hundredths of a millimetre, multiplied first to lose little: 595 x 842 gives
    // 20990 x 29703, close enough to A4's 21000 x 29700 to be matched to it.
    pwg_media_t* media = pwgMediaForSize(width_pt * 2540 / 72, height_pt * 2540 / 72);
    for (int page = 0; page < pages; ++page) {
        cups_page_header2_t header;
        cupsRasterInitPWGHeader(&header, media, type, dpi, dpi, "one-sided", "normal");
        // Set after the init call, which fills the whole header and would clear it.
        header.cupsInteger[CUPS_RASTER_PWG_TotalPageCount] = static_cast<unsigned>(pages);
        cupsRasterWriteHeader2(raster, &header);
        // The size in pixels comes from the header, where libcups worked it out from paper and
        // resolution.
        const int w = static_cast<int>(header.cupsWidth);
        const int h = static_cast<int>(header.cupsHeight);
        std::vector<uint8_t> line(header.cupsBytesPerLine);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint8_t grey = grey_at(x, y, w, h, page);
                if (header.cupsBitsPerPixel == 1) {
                    // Black 1-bit: a set bit is black.
                    if (x % 8 == 0) line[x / 8] = 0;
                    // The leftmost pixel is the highest bit: x 10 sets 0x20 in byte 1. The frame's
                    // 96 and the square's 0 are both under 128, so both print black. The line is
                    // reused, hence the clearing at every eighth pixel.
                    if (grey < 128) line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                } else {
                    line[x] = grey;
                }
            }
            cupsRasterWritePixels(raster, line.data(), header.cupsBytesPerLine);
        }
    }
    cupsRasterClose(raster);
    return file.bytes();
}

}  // namespace dravlin::test

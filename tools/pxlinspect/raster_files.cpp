/*
 * Writes one raster as 8-bit grey, with one function per format: write_pgm puts out header and
 * pixels itself through stdio, while write_png leaves opening, encoding and closing the file to
 * libpng.
 */
#include "pxlinspect/raster_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <png.h>

namespace dravlin::pxlinspect {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool write_pgm(const std::string& path, const Raster& raster, std::string& error) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    const bool written =
        std::fprintf(file.get(), "P5\n%u %u\n255\n", raster.width, raster.height) > 0 &&
        std::fwrite(raster.pixels.data(), 1, raster.pixels.size(), file.get()) == raster.pixels.size();
    // Buffered bytes may reach the file only on closing, so the result of fclose counts as part of
    // the write. release() keeps the deleter from closing the file a second time.
    const bool closed = std::fclose(file.release()) == 0;
    if (!written || !closed) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool write_png(const std::string& path, const Raster& raster, std::string& error) {
    // PNG limits width and height to 2^31 - 1.
    if (raster.width > INT32_MAX || raster.height > INT32_MAX) {
        error = "raster too large for PNG";
        return false;
    }
    // PNG has no empty image: a page without images becomes one white pixel.
    static const unsigned char kWhite = 255;
    const bool empty = raster.pixels.empty();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = empty ? 1 : raster.width;
    image.height = empty ? 1 : raster.height;
    image.format = PNG_FORMAT_GRAY;
    const unsigned char* pixels = empty ? &kWhite : raster.pixels.data();
    // The row stride of 0 tells libpng that the rows follow each other without padding.
    const bool written = png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, nullptr) != 0;
    if (!written) error = image.message;
    png_image_free(&image);
    return written;
}

}  // namespace dravlin::pxlinspect

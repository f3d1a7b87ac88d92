#include "pxlinspect/raster_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <mupdf/fitz.h>

namespace dravlin::pxlinspect {
namespace {

void ignore_message(void*, const char*) {}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The MuPDF part of write_png: no C++ objects live across fz_try. Returns 1
// on success; on failure copies MuPDF's message into `message`.
int save_gray_png(const char* path, const unsigned char* pixels, int width, int height, char* message,
                  size_t message_size) {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (ctx == nullptr) {
        std::snprintf(message, message_size, "cannot create a MuPDF context");
        return 0;
    }
    // Failures are reported through the result, not by MuPDF on stderr.
    fz_set_error_callback(ctx, ignore_message, nullptr);
    fz_set_warning_callback(ctx, ignore_message, nullptr);
    fz_pixmap* pixmap = nullptr;
    int ok = 0;
    fz_var(pixmap);
    fz_var(ok);
    fz_try(ctx) {
        pixmap = fz_new_pixmap(ctx, fz_device_gray(ctx), width, height, nullptr, 0);
        unsigned char* samples = fz_pixmap_samples(ctx, pixmap);
        const ptrdiff_t stride = fz_pixmap_stride(ctx, pixmap);
        for (int y = 0; y < height; ++y) {
            std::memcpy(samples + y * stride, pixels + static_cast<size_t>(y) * static_cast<size_t>(width),
                        static_cast<size_t>(width));
        }
        fz_save_pixmap_as_png(ctx, pixmap, path);
        ok = 1;
    }
    fz_always(ctx) { fz_drop_pixmap(ctx, pixmap); }
    fz_catch(ctx) { std::snprintf(message, message_size, "%s", fz_caught_message(ctx)); }
    fz_drop_context(ctx);
    return ok;
}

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
    const bool closed = std::fclose(file.release()) == 0;
    if (!written || !closed) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool write_png(const std::string& path, const Raster& raster, std::string& error) {
    if (raster.width > INT32_MAX || raster.height > INT32_MAX) {
        error = "raster too large for PNG";
        return false;
    }
    // PNG has no empty image: a page without images becomes one white pixel.
    static const unsigned char kWhite = 255;
    const bool empty = raster.pixels.empty();
    char message[256] = {};
    const unsigned char* pixels = empty ? &kWhite : raster.pixels.data();
    const int width = empty ? 1 : static_cast<int>(raster.width);
    const int height = empty ? 1 : static_cast<int>(raster.height);
    if (save_gray_png(path.c_str(), pixels, width, height, message, sizeof message) == 0) {
        error = message;
        return false;
    }
    return true;
}

}  // namespace dravlin::pxlinspect

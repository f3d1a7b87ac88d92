/*
 * Loads grey page images and reads the test pages' marks back from their pixels. Failed reads give
 * an empty raster, which both checks turn down by size before they touch a pixel. Positions given
 * in points are scaled to 600 dpi, so the page number can only be told at that resolution.
 */
#include "support/page_raster.h"

#include <fstream>

namespace dravlin::test {

namespace {

// Where pdf_file.cpp draws a page's squares, in points from its top-left
// corner: 12 points high from 40 down, the first 40 in, every 20 points; a
// frame of 10 points lies along the edges.
constexpr double kSquaresMiddle = 46;
// Lies between the frame, which ends at 10 points, and the first square at 40.
constexpr double kPastTheFrame = 15;
constexpr double kPixelsPerPoint = 600.0 / 72.0;

}  // namespace

Raster read_pgm(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    size_t maximum = 0;
    Raster r;
    in >> magic >> r.width >> r.height >> maximum;
    // Takes the one whitespace byte after the header; left in, it would shift the pixels by one.
    in.get();
    if (magic != "P5" || !in || r.width == 0 || r.height == 0 || r.width > 100000 || r.height > 100000) return {};
    r.pixels.resize(r.width * r.height);
    in.read(r.pixels.data(), static_cast<std::streamsize>(r.pixels.size()));
    if (!in) return {};
    return r;
}

std::vector<Raster> read_pgm_pages(const std::filesystem::path& folder) {
    std::vector<Raster> pages;
    for (int n = 1;; ++n) {
        const std::filesystem::path page = folder / ("page-" + std::to_string(n) + ".pgm");
        // The first missing number ends the list. An unreadable page still takes its place as an
        // empty raster.
        if (!std::filesystem::exists(page)) return pages;
        pages.push_back(read_pgm(page));
    }
}

bool ink_along_every_edge(const Raster& r) {
    if (r.width < 100 || r.height < 100) return false;
    auto row_dark = [&](size_t y) {
        size_t n = 0;
        for (size_t x = 0; x < r.width; ++x) n += r.dark(x, y);
        return n > r.width / 2;
    };
    auto column_dark = [&](size_t x) {
        size_t n = 0;
        for (size_t y = 0; y < r.height; ++y) n += r.dark(x, y);
        return n > r.height / 2;
    };
    bool top = false, bottom = false, left = false, right = false;
    // The dark line may lie anywhere in the outer tenth, so a frame set a little inwards still
    // counts.
    for (size_t i = 0; i < r.height / 10; ++i) {
        top = top || row_dark(i);
        bottom = bottom || row_dark(r.height - 1 - i);
    }
    for (size_t i = 0; i < r.width / 10; ++i) {
        left = left || column_dark(i);
        right = right || column_dark(r.width - 1 - i);
    }
    return top && bottom && left && right;
}

int page_number(const Raster& r) {
    // 46 points is row 383, inside squares that span rows 333 to 433.
    const auto y = static_cast<size_t>(kSquaresMiddle * kPixelsPerPoint);
    const auto margin = static_cast<size_t>(kPastTheFrame * kPixelsPerPoint);
    // Also keeps the unsigned subtraction in the loop from wrapping.
    if (y >= r.height || r.width <= 2 * margin) return 0;
    int squares = 0;
    bool in_square = false;
    for (size_t x = margin; x < r.width - margin; ++x) {
        const bool dark = r.dark(x, y);
        // Counts changes from light to dark, so a square adds one however wide it is.
        if (dark && !in_square) ++squares;
        in_square = dark;
    }
    return squares;
}

}  // namespace dravlin::test

// Pages as pxlinspect --pgm draws them, and what a test reads from the
// pages of the PDF fixtures (pdf_file.h): whether the frame along a page's
// edges is whole, and the page's number, told by its squares.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace dravlin::test {

// A page's raster: width, height and 8-bit grey rows.
struct Raster {
    size_t width = 0, height = 0;
    std::string pixels;
    bool dark(size_t x, size_t y) const { return static_cast<unsigned char>(pixels[y * width + x]) < 128; }
};

// The binary PGM file at `path`; an empty raster when it is none.
Raster read_pgm(const std::filesystem::path& path);

// Every page in `folder` as pxlinspect --pgm names them (page-1.pgm, ...).
std::vector<Raster> read_pgm_pages(const std::filesystem::path& folder);

// Whether a line of mostly dark pixels runs along each edge of the raster,
// within a tenth of its size from it: the frame of the page is whole.
bool ink_along_every_edge(const Raster& r);

// The squares that number a fixture's page drawn unscaled at 600 dpi from
// the raster's top-left corner: the page's number.
int page_number(const Raster& r);

}  // namespace dravlin::test

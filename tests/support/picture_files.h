// Pictures and rasters the printer application's tests print, made here:
// JPEG and PNG grey pictures, and PWG and Apple rasters of any pixel type
// and resolution (written by libcups), each page a grey frame with a
// black square whose place tells the page.
#pragma once

#include <string>

namespace dravlin::test {

// A grey picture of width x height pixels at `dpi` as JPEG or PNG bytes.
std::string grey_jpeg(int width, int height, int dpi);
std::string grey_png(int width, int height, int dpi);

enum class RasterKind { Pwg, Apple };

// A raster of `pages` pages of a paper of width x height points (A4 is
// 595 x 842), `type` a PWG raster type ("sgray_8", "black_1"), at `dpi`.
std::string grey_raster(RasterKind kind, int pages, int width_pt, int height_pt, const char* type, int dpi);

}  // namespace dravlin::test

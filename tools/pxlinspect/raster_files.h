// Writes a page raster as an image file: binary PGM (P5, 8-bit grey) or PNG.
#pragma once

#include <string>

#include "pxlinspect/pxl_job.h"

namespace dravlin::pxlinspect {

// PNG cannot hold an empty image, so write_png writes a raster without
// pixels (a page without images) as one white pixel.
// Each returns false and says why in `error` when the file cannot be written.
bool write_pgm(const std::string& path, const Raster& raster, std::string& error);
bool write_png(const std::string& path, const Raster& raster, std::string& error);

}  // namespace dravlin::pxlinspect

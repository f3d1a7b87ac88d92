// Whether two streams print the same: page by page, the rasters drawn on
// white compared pixel by pixel, a raster smaller than the other's taken as
// white beyond its edge (a page starts white, so an image of white rows left
// out prints as it would have).
#pragma once

#include <optional>
#include <string>

#include "pxlinspect/pxl_job.h"

namespace dravlin::pxlinspect {

// nullopt when `a` and `b` (both checked with keep_pixels) print alike;
// otherwise what differs first: the page count, or a page and the first
// pixel on it that differs.
std::optional<std::string> print_difference(const Job& a, const Job& b);

}  // namespace dravlin::pxlinspect

/*
 * Supplies the default allocator, malloc, so free releases its buffers.
 */
#include "raster/band_buffers.h"

#include <cstdlib>

namespace dravlin::raster {

void* malloc_band_buffer(BandBuffer, size_t size) { return std::malloc(size); }

}  // namespace dravlin::raster

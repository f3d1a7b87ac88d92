// The band pipeline's heap buffers: the band buffers the workers draw into
// (obtained once, for the job), and for each band a row buffer and a block
// buffer. Each is obtained through the job's allocator (malloc unless a
// test gives its own) and released with free.
#pragma once

#include <cstddef>

namespace dravlin::raster {

enum class BandBuffer { Band, Block, Row };
// A buffer of `size` bytes; null when it cannot be had.
using BandBufferAllocator = void* (*)(BandBuffer which, size_t size);

// malloc's.
void* malloc_band_buffer(BandBuffer which, size_t size);

}  // namespace dravlin::raster

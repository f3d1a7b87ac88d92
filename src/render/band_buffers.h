// The band pipeline's heap buffers: the band buffers the workers draw into
// (obtained once, for the job), and for each band a row buffer and a block
// buffer. Each is obtained through the allocator (malloc unless replaced)
// and released with free.
#pragma once

#include <cstddef>

namespace dravlin {

enum class BandBuffer { Band, Block, Row };
using BandBufferAllocator = void* (*)(BandBuffer which, size_t size);

// A buffer of `size` bytes; null when it cannot be had.
void* allocate_band_buffer(BandBuffer which, size_t size);

// Replaces the allocator, so that a test can make a buffer missing; null
// restores malloc. It is called from the workers' threads too.
void set_band_buffer_allocator(BandBufferAllocator allocator);

}  // namespace dravlin

/*
 * Passes each buffer request to one replaceable function pointer, malloc at the start; it is read
 * without a lock, so replace it while no worker runs.
 */
#include "render/band_buffers.h"

#include <cstdlib>

namespace dravlin {

static void* default_allocator(BandBuffer, size_t size) { return std::malloc(size); }

static BandBufferAllocator g_allocateBandBuffer = default_allocator;

void* allocate_band_buffer(BandBuffer which, size_t size) { return g_allocateBandBuffer(which, size); }

void set_band_buffer_allocator(BandBufferAllocator allocator) {
    g_allocateBandBuffer = allocator != nullptr ? allocator : default_allocator;
}

}  // namespace dravlin

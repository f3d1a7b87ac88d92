// The raster band pipeline: a rendered page of W x H pixels leaves the render
// target in bands of 512 rows, each sent as one grey PCL XL image whose rows
// are PackBits-coded and gathered into ReadImage blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/xps_document.h"

namespace dravlin {

constexpr int32_t kBandHeight = 512;

// How the images of a page went.
enum class BandsSent {
    Sent,          // every band, as an image of its own
    NoBandBuffer,  // the band buffer was not obtained: nothing was written
    DrawFailed,    // a band could not be drawn (the target says why); the
                   // bands before it, and it, were sent, it transparent
    PeerGone,      // the peer went away; the bands after it were not sent
};

// Sends the images of one page through the sink. After NoBandBuffer the
// caller ends the page and the job; after DrawFailed or PeerGone it ends the
// page and stops. A page with W or H of 0 or less has no image and needs no
// buffer.
BandsSent SendPageBands(platform::RenderTarget& target, int32_t W, int32_t H);

// The pipeline's three heap buffers. Each is obtained through the allocator
// (malloc unless replaced) and released with free.
enum class BandBuffer { Band, Block, Row };
using BandBufferAllocator = void* (*)(BandBuffer which, size_t size);

// Replaces the allocator, so that a test can make a buffer missing; null
// restores malloc.
void set_band_buffer_allocator(BandBufferAllocator allocator);

}  // namespace dravlin

// The raster band pipeline: a page of W x H pixels leaves in bands of 512
// rows, each sent as one grey PCL XL image whose rows are PackBits-coded
// and gathered into ReadImage blocks (or DeltaRow-coded, and white bands
// left out, as the job chose: stream_choice.h). The band workers draw and
// code the bands; here they are sent, in order, through the sink.
#pragma once

#include <cstdint>
#include <string>

#include "raster/xps_document.h"
#include "raster/band_buffers.h"
#include "raster/band_workers.h"

namespace dravlin {

constexpr int32_t kBandHeight = 512;

// The page's bands are the target's own.
static_assert(kBandHeight == raster::kBandRows);

// How the images of a page went.
enum class BandsSent {
    Sent,          // every band, as an image of its own
    NoBandBuffer,  // no band buffer could be had: nothing was written
    DrawFailed,    // a band could not be drawn, or there was no memory
                   // for its rows (*failure says why); the
                   // bands before it were sent, that one and those after
                   // it were not
    PeerGone,      // the peer went away; the bands after it were not sent
};

// Sends the images of page `page`, queued to `workers` as a raster of W x H
// pixels. After NoBandBuffer the caller ends the page and the job; after
// DrawFailed or PeerGone it ends the page and stops. A page with W or H of
// 0 or less has no image.
BandsSent SendPageBands(raster::BandWorkers& workers, uint64_t page, int32_t W, int32_t H, std::string* failure);

}  // namespace dravlin

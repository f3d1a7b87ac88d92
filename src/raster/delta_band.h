// A band's rows DeltaRow-coded as the band coder makes them, beside their
// PackBits code, so that the band can go in whichever is smaller. The rows
// make one ReadImage block: the seed row is all zeros at the start of each
// image, and readers differ on whether it carries over from one block to
// the next, so a DeltaRow image is never cut into blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/band_buffers.h"

namespace dravlin::raster {

class DeltaBand {
public:
    DeltaBand() = default;
    ~DeltaBand();
    DeltaBand(const DeltaBand&) = delete;
    DeltaBand& operator=(const DeltaBand&) = delete;

    // Takes the buffers for R rows of W bytes (1 to kMaxDeltaRowRow) from
    // `allocate`; false when they cannot be had: the band is then
    // PackBits-coded alone.
    bool start(int32_t W, int32_t R, BandBufferAllocator allocate);

    // Codes the band's next row: its W grey bytes, or null for a white row.
    void add(const uint8_t* grey);

    // The bytes coded so far.
    size_t bytes() const { return used_; }

    // The code, cut down to its bytes: the caller owns it (free) and this
    // band holds nothing more.
    uint8_t* take();

private:
    int32_t width_ = 0;
    uint8_t* code_ = nullptr;  // room for R coded rows
    uint8_t* rows_ = nullptr;  // the seed row, then a white row: W bytes each
    bool seed_white_ = false;
    size_t used_ = 0;
};

}  // namespace dravlin::raster

/*
 * Codes each row against the one before it, kept in rows_, and appends the result to code_; add
 * needs a start that returned true, and none may follow take.
 */
#include "raster/delta_band.h"

#include <cstdlib>
#include <cstring>

#include "pclxl/deltarow.h"

namespace dravlin::raster {

DeltaBand::~DeltaBand() {
    std::free(code_);
    std::free(rows_);
}

bool DeltaBand::start(int32_t W, int32_t R, BandBufferAllocator allocate) {
    const auto w = static_cast<size_t>(W);
    code_ = static_cast<uint8_t*>(allocate(BandBuffer::Block, delta_row_bound(w) * static_cast<size_t>(R)));
    rows_ = static_cast<uint8_t*>(allocate(BandBuffer::Row, 2 * w));
    // If only one buffer was had, the destructor frees it.
    if (code_ == nullptr || rows_ == nullptr) return false;
    width_ = W;
    std::memset(rows_, 0, w);
    std::memset(rows_ + w, 255, w);
    return true;
}

void DeltaBand::add(const uint8_t* grey) {
    uint8_t* out = code_ + used_;
    if (grey == nullptr && seed_white_) {
        // A white row after a white row: the seed row again.
        out[0] = out[1] = 0;
        used_ += 2;
        return;
    }
    const auto w = static_cast<size_t>(width_);
    const uint8_t* row = grey != nullptr ? grey : rows_ + w;
    used_ += delta_row_encode(out, row, rows_, width_);
    std::memcpy(rows_, row, w);
    // False at first, so a leading white row is coded in full against the zero seed.
    seed_white_ = grey == nullptr;
}

uint8_t* DeltaBand::take() {
    uint8_t* code = code_;
    code_ = nullptr;
    // At least 1 byte, since realloc to 0 may free the block; if shrinking fails, the old block
    // stays valid and is returned.
    if (void* kept = std::realloc(code, used_ > 0 ? used_ : 1)) code = static_cast<uint8_t*>(kept);
    return code;
}

}  // namespace dravlin::raster

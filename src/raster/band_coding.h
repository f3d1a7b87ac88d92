// One drawn band turned into what the printer gets: every row converted to
// grey bytes and PackBits-coded (or, when the job chose DeltaRow and that is
// smaller, DeltaRow-coded), the coded rows gathered into ReadImage blocks. The band's pixels are the painter's: only the rows' ink spans
// hold pixels, everything else is transparent, which is white; a row
// without ink codes to the same bytes as every white row of its width.
#pragma once

#include <cstdint>
#include <vector>

#include "pclxl/tags.h"
#include "raster/band_buffers.h"
#include "raster/grey_row.h"
#include "raster/xps_document.h"

namespace dravlin::raster {

// A band's coded rows: the blocks in row order, their bytes one after the
// other in `data` (the block buffer, which the code owns and frees).
struct BandCode {
    struct Block {
        uint16_t startLine;  // first row of the block, from the band's first row
        uint16_t rows;
        int32_t bytes;
        int32_t offset;      // where its bytes start in `data`
    };
    std::vector<Block> blocks;
    uint8_t* data = nullptr;
    size_t bytes = 0;  // of `data`, all in use
    uint8_t compression = eRLECompression;  // of every block
    bool white = false;  // every row of the band is white

    BandCode() = default;
    ~BandCode();
    BandCode(BandCode&& other) noexcept;
    BandCode& operator=(BandCode&& other) noexcept;
    BandCode(const BandCode&) = delete;
    BandCode& operator=(const BandCode&) = delete;
};

// The band of `page` that starts at page row y, drawn into `pixels` (rows
// kBandStride apart): R rows of W pixels.
struct DrawnBand {
    const PagePicture* page;
    const uint8_t* pixels;
    int32_t y;
    int32_t W;
    int32_t R;
};

// Whether the colour library's steps take part: then every pixel of a band
// is converted, on the main thread.
bool enters_every_pixel(const GreySteps& steps);

// Row `line` of the band as grey bytes into `grey` (W bytes). Without the
// colour library's steps only the row's ink span is converted (a band
// without ink may have no pixels at all); with them every pixel is, and the
// pixels outside the ink spans must have been made transparent first
// (clear_outside_ink).
void grey_row_of_band(const DrawnBand& band, int32_t line, const GreySteps& steps, uint8_t* grey);

// Makes the bytes outside the band's ink spans transparent, for a
// conversion that enters every pixel.
void clear_outside_ink(const PagePicture& page, int32_t y, int32_t R, uint8_t* pixels);

// Codes the band's rows into `block_buffer` (W x 2 x 512 bytes, taken over
// by `code` and cut down to the bytes coded), gathering them into blocks: a
// block ends when its coded rows reach W x R bytes, or at the band's last
// row. `row` is a buffer of W bytes. When the job chose DeltaRow
// (g_streamChoice) and the band's rows code smaller so, `code` holds them
// instead, as a single block (its buffers from `allocate`), and
// `block_buffer` is freed.
void code_band(const DrawnBand& band, const GreySteps& steps, uint8_t* row, uint8_t* block_buffer,
               BandBufferAllocator allocate, BandCode* code);

// The bytes code_band's block buffer needs for a band of R rows of W
// pixels: W x 2 x 512, or, for a band without ink whose pixels are not
// entered (`white`), just its R white rows' code.
size_t block_buffer_bytes(int32_t W, int32_t R, bool white);

// Whether every row of the band is white, each converted into `row` (W
// bytes), for a band that is sent without being coded.
bool band_is_white(const DrawnBand& band, const GreySteps& steps, uint8_t* row);

}  // namespace dravlin::raster

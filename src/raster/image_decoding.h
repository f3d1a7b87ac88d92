// What an image's decoder holds of its own while it decodes: libjpeg and
// openjpeg take their buffers from the C library's heap, outside MuPDF's
// count, and both know how large they will be from the image's header
// alone. A page's images are weighed with it when the page is recorded,
// before any of them is decoded.
#pragma once

#include <cstddef>

extern "C" {
#include <mupdf/fitz.h>
}

namespace dravlin::raster {

// The bytes the decoder of `image` holds beside MuPDF's pixmap of it: for
// JPEG 2000, openjpeg's 32-bit samples of every component (jpx_bytes); for
// a progressive JPEG, libjpeg's coefficients of the whole image (2 bytes
// each, 64 to an 8 x 8 block of each component, as its sampling sizes it);
// 0 for any other image, whose decoding MuPDF's own allocations count.
// SIZE_MAX when the product does not fit.
size_t image_decoder_bytes(fz_context* ctx, fz_image* image);

// Whether a decoder may hold `bytes` of its own beside MuPDF's
// allocations: not when that alone is more than MuPDF may hold at once.
// A refusal is the budget's, counted as one of MuPDF's own would be.
bool decoder_may_hold(size_t bytes);

// The 32-bit samples openjpeg holds for every component of a JPEG 2000
// image of `size` bytes at `data` (a JP2 file or a bare codestream), as its
// image and tile size header (SIZ) tells; 0 when none is found. Read here,
// not by openjpeg, whose reading of the header alone takes memory by what
// the header says.
size_t jpx_bytes(const unsigned char* data, size_t size);

// The coefficient bytes of a progressive JPEG of `size` bytes at `data`, as
// its frame header tells; 0 for a sequential one or when no frame header
// is found.
size_t progressive_jpeg_bytes(const unsigned char* data, size_t size);

}  // namespace dravlin::raster

// Where a page may have ink: a MuPDF device that, run over a page's display
// list, marks for every row of the raster the columns that anything drawn
// may reach. Rows and columns it leaves out are never painted, so their
// pixels are transparent without being drawn, cleared or read.
#pragma once

#include <cstddef>

extern "C" {
#include <mupdf/fitz.h>
}

#include "raster/xps_document.h"

namespace dravlin::raster {

// Runs `list` with `ctm` and widens spans[y] (for rows y of 0 .. rows - 1,
// columns 0 .. columns - 1) to the union over everything drawn on the row
// (fills, strokes, text, images, shadings, and the areas of groups, masks
// and tiles, which MuPDF composes as wholes) of its bounds within the
// bounds of the clips around it, widened by a margin for anti-aliasing: a
// span may be wider than the ink, never narrower. Throws MuPDF's errors, and a
// memory error when an image's decoder alone would need more than MuPDF may
// hold (image_decoding.h), counted as the budget's refusal; the caller owns
// `spans`, which holds no C++ object, so that a throw leaves nothing to
// destroy. band_pixmaps[b] (one for each kBandRows rows) grows by what
// MuPDF's pixmaps for the shadings, images, groups, masks and tiles on band
// b may take while the band is drawn: a few bytes for each pixel of their
// bounds on it, summed over them all. The run stops at the next object once
// `cookie` says so, with the spans short.
void mark_ink(fz_context* ctx, fz_display_list* list, fz_matrix ctm, int columns, InkSpan* spans, int rows,
              size_t* band_pixmaps, fz_cookie* cookie);

}  // namespace dravlin::raster

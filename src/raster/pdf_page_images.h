// The JPEG 2000 images of a PDF page, weighed before the page is read:
// MuPDF decodes such an image as soon as the page's content shows it, with
// openjpeg, whose buffers no count of MuPDF's sees, so its size is read from
// its header first.
#pragma once

#include <cstddef>

extern "C" {
#include <mupdf/fitz.h>
}

namespace dravlin::raster {

// Whether the decoder of every JPEG 2000 image that page `page` (0-based)
// of `doc` may show (its resources' images, and those of the forms and
// patterns they hold, however deep) may hold what it needs of its own
// (decoder_may_hold). True for a document that is not a PDF. Throws MuPDF's
// errors.
bool pdf_page_images_fit(fz_context* ctx, fz_document* doc, int page);

}  // namespace dravlin::raster

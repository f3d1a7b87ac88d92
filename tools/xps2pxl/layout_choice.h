// What xps2pxl asks of the layout step (layout.h) for --pages and --fit:
// the paper every page is laid on and pdftopdf's options for it.
#pragma once

#include <string>
#include <vector>

#include "layout.h"
#include "options.h"
#include "paper.h"
#include "xps_probe.h"

namespace dravlin::xps2pxl {

// Whether the options call for the layout step.
bool wants_layout(const Options& options);

// The paper, upright, in tenths of a millimetre, that pdftopdf lays every
// page on: the one of --paper; with --paper auto, the one auto gives the
// first page chosen of `pages` (the document's), unless no paper holds that
// page and --fit is given: then A4.
CustomSize layout_paper(const Options& options, const std::vector<PageSize>& pages);

// pdftopdf's options: the pages of --pages (sorted and merged: pdftopdf
// drops pages of ranges that overlap or go back), the paper as PageSize
// (without a PPD pdftopdf takes no media= but PageSize=, and a custom size
// in millimetres gives every paper exactly), pages scaled only with --fit
// (print-scaling=auto: when a page is larger than the paper every page is
// scaled to fit it, else none is) and margins of a tenth of a point, since
// the raster is the whole sheet (with no margins at all, print-scaling=auto
// fills the paper and crops instead of fitting).
// "page-ranges=2-3 PageSize=Custom.210x297mm print-scaling=none ...".
std::string layout_options(const Options& options, const std::vector<PageSize>& pages);

// The request for the document called `input_name` with `pages`.
LayoutRequest layout_request(const Options& options, const std::string& input_name,
                             const std::vector<PageSize>& pages);

}  // namespace dravlin::xps2pxl

// A document written again as PDF by MuPDF's PDF writer: every page in
// order, its size as MuPDF bounds it, its content as vectors, text and
// images where MuPDF can keep them so.
#pragma once

#include <string>
#include <vector>

#include "raster/xps_document.h"

namespace dravlin::raster {

// Writes the pages `pages` of `doc` (0-based, in that order; every page
// when empty) as a PDF file into the open file `fd` (from its start, which
// the caller has made empty), each page of its own size. False, with
// MuPDF's reason (or the memory budget's) in *reason, when a page cannot be
// loaded or the file cannot be written.
bool write_as_pdf(XpsDocument& doc, int fd, const std::vector<int>& pages, std::string* reason);

}  // namespace dravlin::raster

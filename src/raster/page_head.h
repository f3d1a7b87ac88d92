// The start of an XPS page's markup: what lies before the end of its
// FixedPage start tag. MuPDF takes a page's size from that tag's Width and
// Height, so the page's bounds can be had from its head alone, read as
// MuPDF reads the whole part.
#pragma once

#include <cstddef>
#include <string>

namespace dravlin::raster {

// The page markup of which `data` (`size` bytes) is the start, cut after its
// FixedPage start tag and closed there: the same bytes up to the tag's end,
// then "</FixedPage>" unless the tag closes itself. Empty when the start is
// not plainly that: UTF-8 (a byte-order mark allowed) with nothing before
// the tag but white space, the XML declaration, processing instructions
// and comments, the element named FixedPage without a prefix, and the
// whole tag within `size`.
std::string fixed_page_head(const char* data, size_t size);

}  // namespace dravlin::raster

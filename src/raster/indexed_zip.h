// The ZIP archives MuPDF reads XPS packages from, with their entries found
// by name at once. MuPDF finds an entry by comparing its name with every
// entry before it, so that reading each page of a package, its part and its
// resources, costs steps in proportion to the package's parts: the whole
// document in proportion to their square. MuPDF's XPS reader opens its
// archive by fz_open_zip_archive_with_stream, which the link of every
// program with this layer hands to the wrapper here (--wrap): MuPDF's own
// archive, opened as MuPDF opens it, with every error of a damaged file its
// own, under an index of the entries' names (case-insensitive in ASCII,
// the first of equal names, a leading "/" dropped, as MuPDF compares them).
// An entry is read as MuPDF reads it; one that does not read whole and
// clean (a damaged header, an unknown method, data cut short) is left to
// MuPDF's own reading, whose error or warning it then is. An archive whose
// central directory this reading does not find entry for entry as MuPDF
// did is left as MuPDF opened it.
#pragma once

#include "raster/fitz_engine.h"

extern "C" {
fz_archive* __real_fz_open_zip_archive_with_stream(fz_context* ctx, fz_stream* file);
fz_archive* __wrap_fz_open_zip_archive_with_stream(fz_context* ctx, fz_stream* file);
}

namespace dravlin::raster {

// Whether `archive` is one of these indexed archives.
bool is_indexed_zip(fz_archive* archive);

// While one lives on a thread, the XPS pages MuPDF loads there are read
// only as far as their FixedPage start tag, then closed (page_head.h): the
// page's size is all such a page has, and all its bounds need. A part that
// does not start so is read whole.
class PageHeadsOnly {
public:
    PageHeadsOnly();
    ~PageHeadsOnly();
    PageHeadsOnly(const PageHeadsOnly&) = delete;
    PageHeadsOnly& operator=(const PageHeadsOnly&) = delete;
};

}  // namespace dravlin::raster

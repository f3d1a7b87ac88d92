// A whole job of the real program on an XPS file, checked page by page: the
// stream the peer receives holds every page, A4 and Letter in turn, at its
// raster's size, and the first pages carry the pixels of an independent
// render of the same pages, as the stream's own reader and as pxlinspect
// decode them.
#pragma once

#include <string>

#include "jobinfo/info_writer.h"

namespace dravlin::test {

// A job of `pages` page records: A4 on even pages, Letter on odd ones.
JobSettings a4_letter_job(int pages);

// The pages of the document at `path`, -1 when it cannot be opened.
int document_pages(const std::string& path);

// Runs the job on `xps` and checks its stream as above.
void expect_stream_matches_reference(const std::string& xps);

// Runs a one-page job on the damaged `xps`: the program ends with 0 and the
// peer sees the pipe close with nothing sent.
void expect_nothing_sent(const std::string& xps);

}  // namespace dravlin::test

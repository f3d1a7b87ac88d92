// PDF pages found by number at once. MuPDF finds page n of a PDF file by
// walking its page tree from the first page, counting the pages of each
// subtree by its /Count, so that every page of the file costs steps in
// proportion to the pages before it, unless the document holds its page
// tree's table (pdf_load_page_tree), where each page is looked up. The
// table is made only for a tree in which both find the same page for every
// number: each node a /Pages node whose /Count is the number of its pages,
// each page a /Page object of its own, no deeper than a file plausibly
// nests and no larger than its count; a file that MuPDF repairs after the
// table was made loses it again. Any other tree is walked as MuPDF walks
// it.
#pragma once

#include "raster/fitz_engine.h"

namespace dravlin::raster {

class PdfPageTree {
public:
    // Call before page `page` (from 0) of `doc` is looked up. The table is
    // made for the second page looked up, not the first, which MuPDF's walk
    // finds at once: a job's first page does not wait for the whole tree.
    // It goes again when the file was repaired since it was made.
    void check(fz_context* ctx, fz_document* doc, int page);
    // Lets the table go; before the document goes.
    void drop(fz_context* ctx, fz_document* doc);

private:
    // Makes the table of `doc` when it is a PDF file with a plain tree.
    void load(fz_context* ctx, fz_document* doc);

    bool tried_ = false;
    bool loaded_ = false;
    bool repaired_ = false;  // whether the file was repaired when the table was made
};

}  // namespace dravlin::raster

// Pages chosen and laid out on the sheet the way a CUPS queue lays them
// out: the input made into PDF by MuPDF's PDF writer when it is an XPS
// document, then cups-filters' pdftopdf run on that PDF with the job's
// options, as the scheduler runs it. pdftopdf carries out page-ranges,
// page-set, number-up (with number-up-layout and page-border),
// fit-to-page, print-scaling, orientation-requested, mirror and
// outputorder, and places every page on the paper the job chose (or the
// PPD's default); it makes no copies: the program makes them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "output_file.h"
#include "xps_probe.h"

namespace dravlin::xps2pxl {

// Whether `name` is one of the CUPS job options that pdftopdf carries out
// (compared without regard to case).
bool is_layout_option(std::string_view name);

struct LayoutRequest {
    std::string options;  // the job's options as CUPS gives a filter ("page-ranges=2-3 fit-to-page")
    std::string ppd;      // the PPD that pdftopdf reads its papers from; none when empty
    std::string job_id = "1";
    std::string user;
    std::string title;
    // pdftopdf's messages (DEBUG: lines) go to standard error, for the
    // scheduler; else they are dropped.
    bool show_messages = false;
};

// pdftopdf's path: under $CUPS_SERVERBIN/filter when that is set (the
// scheduler sets it for filters), else under the system's CUPS folder.
std::string pdftopdf_path();

// Writes the document read from `input` (an open file of format `format`,
// read from its start) as pdftopdf lays it out into a new private file
// *out (without a name), left at its start. False, with the reason in
// *error, when the PDF cannot be made or pdftopdf fails.
bool lay_out(int input, InputFormat format, const LayoutRequest& request, FileDescriptor* out, std::string* error);

// Writes the pages `pages` (0-based, in that order) of the document read
// from `input` (XPS or PDF) into a new private file *out as PDF, each page
// of its own size, left at its start: pages chosen without laying them out
// anew. False, with the reason in *error, when that fails.
bool select_pages(int input, const std::vector<int>& pages, FileDescriptor* out, std::string* error);

}  // namespace dravlin::xps2pxl

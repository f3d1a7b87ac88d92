// A job's pages on its sheets: the paper each page goes on, and the plan
// the program draws the sheets by when the job lays its pages out anew
// (sheet_layout.h). A job that prints every page once, in order, each on a
// paper of its own size, needs no plan and prints exactly as without one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "convert/conversion_request.h"
#include "convert/paper.h"
#include "convert/sheet_layout.h"
#include "jobinfo/probe_record.h"

namespace dravlin {

// The margins of the printer's imageable area on every paper, in points
// from each edge, as the PPD gives them to pdftopdf.
constexpr double kPrinterMarginPoints = 12;

// The paper each of `pages` goes on when it leads a sheet: the one `paper`
// names; with auto, the page's own size, unless it is larger than `largest`
// in both orientations: then `oversize` (none: its own size all the same,
// cut at the raster).
std::vector<PageSize> papers_of_pages(const PaperChoice& paper, const std::vector<PageSize>& pages,
                                      const CustomSize& largest, const std::optional<PageSize>& oversize);

// Whether the page of `page`'s size is larger than `paper` in the way it
// goes on it (upright, or turned when one is landscape and the other not).
bool larger_than_paper(const PageSize& page, const PageSize& paper);

struct SheetJob {
    std::vector<Sheet> sheets;     // the plan; empty: none, every page as it is
    std::vector<PageSize> papers;  // the paper of each page record: of each sheet, or of each page
};

// The sheets of a document of `pages`, each page going on `papers[i]`, as
// `options` lay them out; no plan when they come to every page once, in
// order, each placed as without a plan on its own paper. Nullopt when the
// options choose none of the pages.
std::optional<SheetJob> plan_sheet_job(const std::vector<PageSize>& pages, const std::vector<PageSize>& papers,
                        const SheetOptions& options, bool duplex);

}  // namespace dravlin

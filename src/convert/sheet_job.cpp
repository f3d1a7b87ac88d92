/*
 * Works out the paper for each page and the sheets the pages are laid out on. papers_of_pages
 * gives one paper per page, in page order; plan_sheet_job takes that list with the page sizes,
 * turns both into points for lay_out_sheets, and looks up the paper of each sheet that comes back.
 * PageSize counts in tenths of a millimetre, the layout in points.
 */
#include "convert/sheet_job.h"

#include <algorithm>

namespace dravlin {

namespace {

// An inch is 254 tenths of a millimetre or 72 points, so 2100 by 2970 comes to about 595.28 by
// 841.89 points.
double points_of_tenths(int32_t tenths) { return tenths * 72.0 / 254.0; }

PagePoints page_points(const PageSize& page) {
    // Both sides come from the same source: if either size in points is not above 0, width and
    // height are both taken from the tenths.
    if (page.width_pt > 0 && page.height_pt > 0) return {page.width_pt, page.height_pt};
    return {points_of_tenths(page.width), points_of_tenths(page.height)};
}

LayoutPaper layout_paper(const PageSize& paper) {
    const double m = kPrinterMarginPoints;
    return {points_of_tenths(paper.width), points_of_tenths(paper.height), m, m, m, m};
}

bool fits(const PageSize& page, const CustomSize& largest) {
    auto within = [&](int32_t w, int32_t h) {
        return w <= largest.width + kPaperTolerance && h <= largest.height + kPaperTolerance;
    };
    return within(page.width, page.height) || within(page.height, page.width);
}

// Every page once, in order, each alone on its sheet and placed as without
// a plan.
bool as_without_plan(const std::vector<Sheet>& sheets, size_t pages) {
    if (sheets.size() != pages) return false;
    for (size_t i = 0; i < sheets.size(); ++i) {
        const Sheet& s = sheets[i];
        // A blank sheet has no cells, so the count must be tested before cells[0] is read.
        if (s.cells.size() != 1 || !s.borders.empty() || !s.cells[0].plain ||
            s.cells[0].page != static_cast<int>(i) || s.paper_of != static_cast<int>(i))
            return false;
    }
    return true;
}

}  // namespace

std::vector<PageSize> papers_of_pages(const PaperChoice& paper, const std::vector<PageSize>& pages,
                                      const CustomSize& largest, const std::optional<PageSize>& oversize) {
    std::vector<PageSize> papers;
    papers.reserve(pages.size());
    for (const PageSize& page : pages) {
        switch (paper.kind) {
            // The continue goes on to the next page, so only Auto gets past the switch. A Named
            // choice must have `named` set, since it is dereferenced here.
            case PaperChoice::Kind::Named: papers.push_back({paper.named->width, paper.named->height}); continue;
            case PaperChoice::Kind::Custom: papers.push_back({paper.custom.width, paper.custom.height}); continue;
            case PaperChoice::Kind::Auto: break;
        }
        if (oversize && !fits(page, largest)) {
            papers.push_back(*oversize);
            continue;
        }
        const PageSettings own = page_for_document_size(page.width, page.height, 0);
        papers.push_back({own.width, own.height});
    }
    return papers;
}

bool larger_than_paper(const PageSize& page, const PageSize& paper) {
    // A page of 2970 by 2100 on paper of 2100 by 2970 is turned and compared as 2100 by 2970, so
    // it is not larger. A square counts as upright.
    const bool turned = (page.width > page.height) != (paper.width > paper.height);
    const int32_t w = turned ? page.height : page.width;
    const int32_t h = turned ? page.width : page.height;
    return w > paper.width + kPaperTolerance || h > paper.height + kPaperTolerance;
}

std::optional<SheetJob> plan_sheet_job(const std::vector<PageSize>& pages, const std::vector<PageSize>& papers,
                        const SheetOptions& options, bool duplex) {
    std::vector<PagePoints> points;
    std::vector<LayoutPaper> layout_papers;
    points.reserve(pages.size());
    layout_papers.reserve(papers.size());
    for (const PageSize& page : pages) points.push_back(page_points(page));
    for (const PageSize& paper : papers) layout_papers.push_back(layout_paper(paper));
    SheetJob job;
    job.sheets = lay_out_sheets(points, layout_papers, options, duplex);
    // The layout is also empty when there are no pages or when `papers` does not have one entry
    // for each page.
    if (job.sheets.empty()) return std::nullopt;
    if (as_without_plan(job.sheets, pages.size())) {
        job.sheets.clear();
        job.papers = papers;
        return job;
    }
    for (const Sheet& sheet : job.sheets) {
        // paper_of is the index of the sheet's first page: five pages at two to a sheet use papers
        // 0, 2 and 4.
        const size_t paper = static_cast<size_t>(std::clamp(sheet.paper_of, 0, static_cast<int>(papers.size()) - 1));
        job.papers.push_back(papers[paper]);
    }
    return job;
}

}  // namespace dravlin

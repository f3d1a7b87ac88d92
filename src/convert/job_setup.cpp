/*
 * Brings a conversion to the point where its info file is made. Unless the document is laid out
 * already, the layout options are read, the pages get their papers and the sheets are planned; the
 * resulting papers then go into the job settings. The first step that fails sets the failure and
 * ends the setup, so the settings stay unset when the layout fails.
 */
#include "convert/job_setup.h"

#include <utility>

#include "convert/job_settings.h"
#include "convert/layout_choice.h"
#include "convert/sheet_job.h"

namespace dravlin {

namespace {

// The paper of every page record, the pages laid out on their sheets; false
// with the failure in *setup when they cannot be.
bool lay_out(Conversion& conversion, const ConversionRequest& request, JobSetup* setup,
             std::vector<PageSize>* papers) {
    using Fit = ConversionRequest::Fit;
    const std::vector<PageSize>& pages = conversion.pages();
    const std::optional<SheetOptions> layout = read_sheet_options(layout_options(request), &setup->error);
    if (!layout) {
        setup->failure = JobSetup::Failure::LayoutOptions;
        return false;
    }
    if (request.pages && !request.pages->first_page(pages.size())) {
        setup->failure = JobSetup::Failure::NoPageChosen;
        return false;
    }
    // With ByLayout, any scaling but None counts as shrinking. Only then is the default paper
    // passed on, for pages larger than the largest paper.
    setup->shrinks = request.fit == Fit::Shrink ||
                     (request.fit == Fit::ByLayout && layout->scaling != SheetOptions::Scaling::None);
    setup->page_papers = papers_of_pages(request.job.paper, pages, request.largest_paper,
                                         setup->shrinks ? std::optional<PageSize>(request.default_paper)
                                                        : std::nullopt);
    std::optional<SheetJob> sheets = plan_sheet_job(pages, setup->page_papers, *layout, request.job.duplex != 0);
    if (!sheets) {
        setup->failure = JobSetup::Failure::NoPageLaidOut;
        return false;
    }
    setup->sheets = sheets->sheets.size();
    // An empty plan is no failure: no sheets are handed to the conversion, and the planned papers
    // are still used.
    if (!sheets->sheets.empty() && !conversion.use_sheets(sheets->sheets, &setup->error)) {
        setup->failure = JobSetup::Failure::Files;
        return false;
    }
    *papers = std::move(sheets->papers);
    return true;
}

}  // namespace

JobSetup set_up_job(Conversion& conversion, const ConversionRequest& request) {
    JobSetup setup;
    // These sizes stand for a document already laid out; otherwise lay_out replaces them with the
    // sheets' papers.
    std::vector<PageSize> papers = conversion.pages();
    if (request.laid_out) setup.page_papers = papers;
    else if (!lay_out(conversion, request, &setup, &papers)) return setup;
    setup.settings = build_job_settings(request.job, conversion.input_name(), papers);
    // A failure here leaves the settings filled in, so their presence alone does not mean success.
    if (!conversion.make_info(*setup.settings, &setup.error)) setup.failure = JobSetup::Failure::Files;
    return setup;
}

}  // namespace dravlin

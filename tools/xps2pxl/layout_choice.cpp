/*
 * Turns the user's page choice and fit option into the request that the layout step takes.
 * layout_request adds owner and title to the text from layout_options, which in turn is built
 * around the sheet size that layout_paper finds. Sizes stay in tenths of a millimetre until
 * millimetres prints them.
 */
#include "layout_choice.h"

#include "job_settings.h"

namespace dravlin::xps2pxl {

namespace {

// Tenths of a millimetre as millimetres: "210", "98.4".
std::string millimetres(int32_t tenths) {
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text;
}

bool raster_holds(const CustomSize& size) { return size.width <= kMaxWidth && size.height <= kMaxHeight; }

}  // namespace

bool wants_layout(const Options& options) { return options.pages.has_value() || options.fit; }

CustomSize layout_paper(const Options& options, const std::vector<PageSize>& pages) {
    const PaperChoice& paper = options.job.paper;
    switch (paper.kind) {
        case PaperChoice::Kind::Named: return {paper.named->width, paper.named->height};
        case PaperChoice::Kind::Custom: return paper.custom;
        case PaperChoice::Kind::Auto: break;
    }
    // The first chosen page sets the sheet for all. Without a usable choice this is page 1, and
    // for an empty document 1 > 0 then leads to A4.
    const uint64_t first = options.pages ? options.pages->first_page(pages.size()).value_or(1) : 1;
    const NamedPaper* a4 = find_ppd_paper("A4");
    if (first > pages.size()) return {a4->width, a4->height};
    const PageSize& page = pages[first - 1];
    // Only width and height are taken from the result, so the media value given here goes no
    // further.
    const PageSettings own = page_for_document_size(page.width, page.height, 0);
    const CustomSize size{own.width, own.height};
    // A page beyond the raster's limits moves to A4 only with fit; otherwise it keeps its own
    // size.
    if (options.fit && !raster_holds(size)) return {a4->width, a4->height};
    return size;
}

std::string layout_options(const Options& options, const std::vector<PageSize>& pages) {
    const CustomSize paper = layout_paper(options, pages);
    std::string text;
    if (options.pages) text = "page-ranges=" + options.pages->ranges_text() + " ";
    // A sheet of 2100 by 2970 gives "PageSize=Custom.210x297mm".
    text += "PageSize=Custom." + millimetres(paper.width) + "x" + millimetres(paper.height) + "mm";
    text += options.fit ? " print-scaling=auto" : " print-scaling=none";
    text += " page-left=0.1 page-right=0.1 page-top=0.1 page-bottom=0.1";
    return text;
}

LayoutRequest layout_request(const Options& options, const std::string& input_name,
                             const std::vector<PageSize>& pages) {
    // `ppd` stays empty, so pdftopdf gets no PPD and the paper comes from the option text.
    LayoutRequest request;
    request.options = layout_options(options, pages);
    request.user = options.job.owner.value_or(login_name());
    request.title = options.job.title.value_or(input_name);
    return request;
}

}  // namespace dravlin::xps2pxl

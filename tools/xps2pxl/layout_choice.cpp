/*
 * Merges the parsed options into one layout option map and looks up A4's size.
 */
#include "layout_choice.h"

#include "paper.h"

namespace dravlin::xps2pxl {

LayoutOptionMap layout_options(const Options& options) {
    LayoutOptionMap map = options.layout;
    if (options.pages) map["page-ranges"] = options.pages->ranges_text();
    // An explicit print-scaling or fit-to-page wins; options.fit only fills the gap.
    if (!map.count("print-scaling") && !map.count("fit-to-page")) map["print-scaling"] = options.fit ? "auto" : "none";
    return map;
}

PageSize a4_size() {
    const NamedPaper* a4 = find_ppd_paper("A4");
    return {a4->width, a4->height};
}

}  // namespace dravlin::xps2pxl

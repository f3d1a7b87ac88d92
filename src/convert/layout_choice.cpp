#include "convert/layout_choice.h"

#include "convert/paper.h"

namespace dravlin {

LayoutOptionMap layout_options(const LayoutOptionMap& layout, const std::optional<PageList>& pages, bool fit) {
    LayoutOptionMap map = layout;
    if (pages) map["page-ranges"] = pages->ranges_text();
    if (!map.count("print-scaling") && !map.count("fit-to-page")) map["print-scaling"] = fit ? "auto" : "none";
    return map;
}

PageSize a4_size() {
    const NamedPaper* a4 = find_ppd_paper("A4");
    return {a4->width, a4->height};
}

}  // namespace dravlin

#include "sheet_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace dravlin::xps2pxl {

namespace {

constexpr double kPlainTolerance = 2.0 * 72.0 / 25.4;  // 2 mm in points

bool chosen(const SheetOptions& o, int page) {
    const int n = page + 1;
    if (o.page_set == SheetOptions::PageSet::Odd && n % 2 == 0) return false;
    if (o.page_set == SheetOptions::PageSet::Even && n % 2 != 0) return false;
    if (o.ranges.empty()) return true;
    for (const auto& [first, last] : o.ranges)
        if (n >= first && n <= last) return true;
    return false;
}

}  // namespace

std::optional<SheetOptions> read_sheet_options(const LayoutOptionMap& options, std::string* error) {
    SheetOptions o;
    for (const auto& [name, value] : options) {
        if (name == "page-ranges") {
            size_t at = 0;
            while (at < value.size()) {
                const size_t end = std::min(value.find(',', at), value.size());
                const std::string item = value.substr(at, end - at);
                const size_t dash = item.find('-');
                const int first = std::atoi(item.c_str());
                const int last = dash == std::string::npos ? first
                                 : dash + 1 == item.size() ? 1 << 30
                                                           : std::atoi(item.c_str() + dash + 1);
                if (first < 1 || last < first) {
                    *error = "page-ranges=" + value + " is not a page range";
                    return std::nullopt;
                }
                o.ranges.emplace_back(first, last);
                at = end + 1;
            }
        } else if (name == "page-set") {
            o.page_set = value == "odd" ? SheetOptions::PageSet::Odd
                         : value == "even" ? SheetOptions::PageSet::Even
                                           : SheetOptions::PageSet::All;
        } else if (name == "outputorder") {
            o.reverse = value == "reverse";
        } else if (name == "number-up") {
            o.number_up = std::atoi(value.c_str());
        } else if (name == "print-scaling") {
            o.scaling = value == "none" ? SheetOptions::Scaling::None
                        : value == "fit" ? SheetOptions::Scaling::Fit
                                         : SheetOptions::Scaling::Auto;
        } else if (name == "fit-to-page" && value == "true") {
            o.scaling = SheetOptions::Scaling::Fit;
        }
    }
    return o;
}

bool changes_layout(const SheetOptions& o) {
    return !o.ranges.empty() || o.page_set != SheetOptions::PageSet::All || o.reverse || o.number_up != 1;
}

std::vector<Sheet> lay_out_sheets(const std::vector<PagePoints>& pages, const std::vector<LayoutPaper>& papers,
                                  const SheetOptions& options, bool) {
    std::vector<int> order;
    for (int i = 0; i < static_cast<int>(pages.size()); ++i)
        if (chosen(options, i)) order.push_back(i);
    const int per_sheet = std::max(1, options.number_up);
    const int columns = per_sheet >= 4 ? static_cast<int>(std::ceil(std::sqrt(per_sheet))) : 1;
    const int rows = (per_sheet + columns - 1) / columns;
    std::vector<Sheet> sheets;
    for (size_t at = 0; at < order.size(); at += static_cast<size_t>(per_sheet)) {
        Sheet sheet;
        sheet.paper_of = order[at];
        const LayoutPaper& paper = papers[static_cast<size_t>(order[at])];
        const double area_w = paper.width - paper.left - paper.right;
        const double area_h = paper.height - paper.top - paper.bottom;
        for (int k = 0; k < per_sheet && at + k < order.size(); ++k) {
            const int page = order[at + static_cast<size_t>(k)];
            const PagePoints& p = pages[static_cast<size_t>(page)];
            Placement cell;
            cell.page = page;
            const double cell_w = per_sheet == 1 ? paper.width : area_w / columns;
            const double cell_h = per_sheet == 1 ? paper.height : area_h / rows;
            const double x0 = per_sheet == 1 ? 0 : paper.left + (k % columns) * cell_w;
            const double y0 = per_sheet == 1 ? 0 : paper.top + (k / columns) * cell_h;
            const bool landscape = p.width > p.height && paper.width < paper.height;
            const double pw = landscape && per_sheet == 1 ? p.height : p.width;
            const double ph = landscape && per_sheet == 1 ? p.width : p.height;
            const bool larger = pw > cell_w + kPlainTolerance || ph > cell_h + kPlainTolerance;
            double scale = 1;
            if (per_sheet > 1 || options.scaling == SheetOptions::Scaling::Fit ||
                (larger && options.scaling == SheetOptions::Scaling::Auto))
                scale = std::min((per_sheet == 1 ? area_w : cell_w) / p.width,
                                 (per_sheet == 1 ? area_h : cell_h) / p.height);
            const double dx = x0 + (cell_w - p.width * scale) / 2;
            const double dy = y0 + (cell_h - p.height * scale) / 2;
            if (per_sheet == 1 && scale == 1 && !landscape && std::fabs(dx) <= kPlainTolerance &&
                std::fabs(dy) <= kPlainTolerance) {
                cell.plain = true;
            } else if (per_sheet == 1 && scale == 1 && landscape) {
                cell.plain = true;
            } else {
                const double m[6] = {scale, 0, 0, scale, dx, dy};
                std::copy(m, m + 6, cell.matrix);
                cell.clip = per_sheet > 1;
            }
            sheet.cells.push_back(cell);
        }
        sheets.push_back(sheet);
    }
    if (options.reverse) std::reverse(sheets.begin(), sheets.end());
    return sheets;
}

}  // namespace dravlin::xps2pxl

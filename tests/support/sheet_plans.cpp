#include "support/sheet_plans.h"

#include <gtest/gtest.h>

#include "convert/xps_probe.h"

namespace dravlin::test {

std::vector<xps2pxl::Sheet> sheets_of(const std::string& path, const xps2pxl::LayoutOptionMap& layout,
                                      const xps2pxl::PaperChoice& paper,
                                      const std::optional<xps2pxl::PageSize>& oversize) {
    const xps2pxl::XpsProbe probe = xps2pxl::probe_xps(path);
    std::string error;
    const auto options = xps2pxl::read_sheet_options(layout, &error);
    EXPECT_TRUE(options) << error;
    if (!options) return {};
    const std::vector<xps2pxl::PageSize> papers =
        xps2pxl::papers_of_pages(paper, probe.pages, {xps2pxl::kMaxWidth, xps2pxl::kMaxHeight}, oversize);
    const auto job = xps2pxl::plan_sheet_job(probe.pages, papers, *options, false);
    EXPECT_TRUE(job) << path << " has no page the options choose";
    return job ? job->sheets : std::vector<xps2pxl::Sheet>{};
}

}  // namespace dravlin::test

/*
 * Probes the document, reads the layout options, settles a paper for each page and plans the
 * sheets from the three.
 */
#include "support/sheet_plans.h"

#include <gtest/gtest.h>

#include "app/probe_mode.h"

namespace dravlin::test {

std::vector<Sheet> sheets_of(const std::string& path, const LayoutOptionMap& layout,
                                      const PaperChoice& paper,
                                      const std::optional<PageSize>& oversize) {
    const XpsProbe probe = probe_xps(path);
    std::string error;
    const auto options = read_sheet_options(layout, &error);
    // EXPECT notes the failure but does not leave the function, so the return below it keeps the
    // empty options from being dereferenced.
    EXPECT_TRUE(options) << error;
    if (!options) return {};
    const std::vector<PageSize> papers =
        papers_of_pages(paper, probe.pages, {kMaxWidth, kMaxHeight}, oversize);
    const auto job = plan_sheet_job(probe.pages, papers, *options, false);
    EXPECT_TRUE(job) << path << " has no page the options choose";
    return job ? job->sheets : std::vector<Sheet>{};
}

}  // namespace dravlin::test

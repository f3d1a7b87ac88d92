// The sheets the front ends make of a document, made in the test's own
// process the way they make them, so that a test can draw the same sheets
// with the reference renderer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "convert/sheet_job.h"

namespace dravlin::test {

// The sheets of the document at `path` laid out by `layout` (CUPS's names),
// each page on `paper` or, with auto, on its own; a page larger than any
// paper on `oversize` when given. Empty when the options are refused or
// choose no page (a failure of the test is noted then).
std::vector<Sheet> sheets_of(const std::string& path, const LayoutOptionMap& layout,
                                      const PaperChoice& paper = {},
                                      const std::optional<PageSize>& oversize = std::nullopt);

}  // namespace dravlin::test

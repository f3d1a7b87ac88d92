// What xps2pxl asks of the sheet layout (sheet_layout.h): its --layout
// options, --pages as page-ranges and --fit as print-scaling=auto.
#pragma once

#include <optional>

#include "convert/page_list.h"
#include "convert/sheet_layout.h"
#include "jobinfo/probe_record.h"

namespace dravlin {

// The layout options of the command line, as CUPS names them: those of
// --layout, page-ranges from --pages, and print-scaling=auto with --fit
// (pages larger than their paper shrunk onto it, the others as they are);
// without --fit or a scaling of --layout's, print-scaling=none: such pages
// are cut.
LayoutOptionMap layout_options(const LayoutOptionMap& layout, const std::optional<PageList>& pages, bool fit);

// A4, upright, in tenths of a millimetre: the paper of a page larger than
// any paper, with --fit and --paper auto.
PageSize a4_size();

}  // namespace dravlin

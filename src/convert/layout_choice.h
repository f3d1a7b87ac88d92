// The layout options a request (conversion_request.h) lays its pages out
// by (sheet_layout.h): its own, with the pages chosen as page-ranges and
// what becomes of pages larger than their paper as print-scaling.
#pragma once

#include "convert/conversion_request.h"
#include "convert/sheet_layout.h"

namespace dravlin {

// The layout options of `request`, as CUPS names them: its own, with
// page-ranges from its pages and, unless they say how pages are scaled,
// print-scaling=auto when it shrinks pages larger than their paper and
// print-scaling=none when it cuts them. A request that leaves the scaling
// to the layout options has them as they are.
LayoutOptionMap layout_options(const ConversionRequest& request);

}  // namespace dravlin

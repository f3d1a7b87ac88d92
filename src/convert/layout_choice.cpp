/*
 * Builds a request's layout options on a copy: chosen pages replace any page-ranges already there,
 * while fit yields to a scaling option already present.
 */
#include "convert/layout_choice.h"

namespace dravlin {

LayoutOptionMap layout_options(const ConversionRequest& request) {
    LayoutOptionMap map = request.layout;
    if (request.pages) map["page-ranges"] = request.pages->ranges_text();
    if (request.fit != ConversionRequest::Fit::ByLayout && !map.count("print-scaling") && !map.count("fit-to-page"))
        map["print-scaling"] = request.fit == ConversionRequest::Fit::Shrink ? "auto" : "none";
    return map;
}

}  // namespace dravlin

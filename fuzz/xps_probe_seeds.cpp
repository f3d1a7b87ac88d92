/*
 * Builds small XPS packages that differ in page count, page size and whether the page markup can
 * be parsed.
 */
#include <string>

#include "seeds.h"
#include "xps_package.h"

namespace dravlin::fuzz {
namespace {

const char* const kSquare =
    "  <Path Fill=\"#FF000000\" Data=\"M 10,10 L 90,10 L 90,90 L 10,90 Z\"/>\n";

}  // namespace

std::vector<Seed> xps_probe_seeds() {
    // Page sides are in 1/96 inch: 793.76 / 96 * 25.4 is about 210 mm.
    const xps::Page a4 = {"793.76", "1122.56", kSquare};
    const xps::Page letter_landscape = {"1056", "816", kSquare};
    const xps::Page broken = {"816", "1056", "  <Path Data=\"M 0,0 L\" <Broken\n"};
    return {
        {"one-a4-page", xps::package({a4})},
        {"two-sizes", xps::package({a4, letter_landscape})},
        {"no-pages", xps::package({})},
        {"second-page-broken", xps::package({a4, broken})},
        {"page-smaller-than-a-sheet", xps::package({{"1", "1", ""}})},
    };
}

}  // namespace dravlin::fuzz

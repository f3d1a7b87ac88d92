// Pages that are small to write and slow to draw, for the tests of the time
// a page may take.
#pragma once

#include <string>

#include "xps_package.h"

namespace dravlin::test {

// One filled path of `segments` lines, each from the top edge of a letter
// page to its bottom: every row crosses them all, and MuPDF draws the path
// as one object that cannot be stopped halfway.
xps::Page one_path_page(int segments);

// `fills` half-transparent fills of the whole letter page, one over the
// other: each is an object of its own.
xps::Page overdrawn_page(int fills);

// A package of `pages` empty letter pages: its parts are looked up one by
// one among all of them, so reading it takes longer with every page.
std::string many_page_package(int pages);

}  // namespace dravlin::test

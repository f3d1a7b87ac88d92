// The time a page may take in MuPDF. A page that costs minutes (millions of
// path segments, fills drawn over each other thousands of times) would hold
// a core for as long as it takes; past its limit its work is stopped and the
// page cannot be rendered. The limit is the administrator's: xps2pxl's
// --page-time-limit, DRAVLIN_PAGE_TIME_LIMIT for the filters, and dravlin
// learns it from the environment its peer started it with.
#pragma once

#include <chrono>
#include <string>

namespace dravlin::raster {

// The limit when none is given: far beyond what any real page takes.
constexpr int kDefaultPageTimeLimit = 600;
// The longest limit taken: a day.
constexpr int kLongestPageTimeLimit = 86400;

// A limit as --page-time-limit and DRAVLIN_PAGE_TIME_LIMIT take it: whole
// seconds, 1 to kLongestPageTimeLimit, digits only. False otherwise.
bool parse_page_time_limit(const std::string& text, int* seconds);

// DRAVLIN_PAGE_TIME_LIMIT when it holds a limit, else kDefaultPageTimeLimit.
int page_time_limit_from_environment();

// How long MuPDF's work on a page may go on past the page's time before it
// is taken as held inside one of MuPDF's objects (MuPDF stops a run only
// between objects: one path of millions of segments is drawn to its end,
// and some markup it reads without ever looking at the run's cookie).
constexpr std::chrono::seconds kHeldPastTime{2};

// The reason of a page stopped at its limit: "it took more than 5 s".
std::string over_time_text(int seconds);

}  // namespace dravlin::raster

/*
 * Turns the text of a page's time limit into seconds and words the failure of a page that passes
 * it.
 */
#include "raster/page_time.h"

#include <cstdlib>

namespace dravlin::raster {

bool parse_page_time_limit(const std::string& text, int* seconds) {
    // Five digits give 99999 at most, so n cannot overflow; the range check below then turns away
    // 0 and 86401.
    if (text.empty() || text.size() > 5) return false;
    int n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > kLongestPageTimeLimit) return false;
    *seconds = n;
    return true;
}

int page_time_limit_from_environment() {
    int seconds = kDefaultPageTimeLimit;
    const char* text = std::getenv("DRAVLIN_PAGE_TIME_LIMIT");
    if (text != nullptr && !parse_page_time_limit(text, &seconds)) seconds = kDefaultPageTimeLimit;
    return seconds;
}

std::string over_time_text(int seconds) { return "it took more than " + std::to_string(seconds) + " s"; }

}  // namespace dravlin::raster

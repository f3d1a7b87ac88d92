/*
 * Turns a page list into closed ranges of page numbers and answers questions about them. The other
 * methods rely on what parse() has checked: each range starts at 1 or later and does not end
 * before it starts. An open end is stored as the largest uint64_t, so page tests can treat it as
 * an ordinary bound. Ranges keep the order and overlaps of the text, and the methods that need
 * order work it out on each call.
 */
#include "convert/page_list.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace dravlin {

namespace {

// A page number: digits only, from 1, below a billion (more pages than any
// document has, and within what pdftopdf reads as an int).
std::optional<uint64_t> parse_page(std::string_view text) {
    constexpr uint64_t kLimit = 999999999;
    // Nine characters at most keep the value within the limit, leading zeros included: "007" is
    // page 7, but "0000000001" is refused.
    if (text.empty() || text.size() > 9 || text.front() < '0' || text.front() > '9') return std::nullopt;
    uint64_t page = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), page);
    if (ec != std::errc() || end != text.data() + text.size() || page == 0 || page > kLimit) return std::nullopt;
    return page;
}

constexpr uint64_t kOpen = std::numeric_limits<uint64_t>::max();

}  // namespace

std::optional<PageList> PageList::parse(std::string_view text) {
    PageList list;
    list.text_ = std::string(text);
    if (text.empty()) return std::nullopt;
    for (;;) {
        const size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const size_t dash = item.find('-');
        const auto first = parse_page(item.substr(0, dash));
        if (!first) return std::nullopt;
        Range range{*first, *first};
        if (dash != std::string_view::npos) {
            const std::string_view rest = item.substr(dash + 1);
            if (rest.empty()) {
                range.last = kOpen;
            } else {
                // "1-2-3" fails here, because "2-3" is not all digits.
                const auto last = parse_page(rest);
                if (!last || *last < *first) return std::nullopt;
                range.last = *last;
            }
        }
        list.ranges_.push_back(range);
        if (comma == std::string_view::npos) return list;
        // After a trailing comma the text left is empty, so the next round refuses "1,".
        text.remove_prefix(comma + 1);
    }
}

std::string PageList::ranges_text() const {
    std::vector<Range> sorted = ranges_;
    std::sort(sorted.begin(), sorted.end(), [](const Range& a, const Range& b) { return a.first < b.first; });
    std::vector<Range> merged;
    for (const Range& range : sorted) {
        // The open end is tested first because kOpen + 1 would wrap to 0. After 2-4, both 3 and 5
        // join (at most 4 + 1), while 6 starts a new range.
        if (!merged.empty() && (merged.back().last == kOpen || range.first <= merged.back().last + 1)) {
            merged.back().last = std::max(merged.back().last, range.last);
        } else {
            merged.push_back(range);
        }
    }
    std::string text;
    for (const Range& range : merged) {
        if (!text.empty()) text += ",";
        text += std::to_string(range.first);
        if (range.last == kOpen) text += "-";
        else if (range.last != range.first) text += "-" + std::to_string(range.last);
    }
    return text;
}

std::optional<uint64_t> PageList::first_page(uint64_t page_count) const {
    std::optional<uint64_t> first;
    // First pages are enough: a range that starts past the document's end names none of its pages.
    for (const Range& range : ranges_)
        if (range.first <= page_count && (!first || range.first < *first)) first = range.first;
    return first;
}

std::vector<int> PageList::pages_of(int page_count) const {
    std::vector<int> pages;
    for (int page = 1; page <= page_count; ++page) {
        for (const Range& range : ranges_) {
            if (range.first <= static_cast<uint64_t>(page) && static_cast<uint64_t>(page) <= range.last) {
                pages.push_back(page - 1);
                break;
            }
        }
    }
    return pages;
}

}  // namespace dravlin

// A list of pages as lp -P takes it: page numbers and ranges from 1, in
// any order, separated by commas ("1,3-5,8-": page 1, pages 3 to 5 and
// page 8 to the end).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravlin {

class PageList {
public:
    // The list in `text`; nullopt when it is empty or holds anything but
    // numbers from 1 and ranges N-M (N <= M) or N-, one comma apart.
    static std::optional<PageList> parse(std::string_view text);

    // The list as it was given, for messages.
    const std::string& text() const { return text_; }

    // The same pages as ranges in order that neither overlap nor touch
    // ("3,2-4,6-" is "2-4,6-"), for pdftopdf's page-ranges.
    std::string ranges_text() const;

    // The first page of a document of `page_count` pages that the list
    // names; nullopt when it names none of them.
    std::optional<uint64_t> first_page(uint64_t page_count) const;

    // The pages of a document of `page_count` pages that the list names,
    // 0-based, each once, in the document's order.
    std::vector<int> pages_of(int page_count) const;

private:
    struct Range {
        uint64_t first;
        uint64_t last;  // the largest uint64_t for "N-"
    };

    std::string text_;
    std::vector<Range> ranges_;
};

}  // namespace dravlin

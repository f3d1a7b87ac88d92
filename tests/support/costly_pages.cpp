/*
 * Writes XPS markup as strings whose length, and so the work of reading or drawing it, grows with
 * one count.
 */
#include "support/costly_pages.h"

#include <vector>

namespace dravlin::test {

namespace {

const std::string kWidth = "816";    // letter, in 1/96 in
const std::string kHeight = "1056";

}  // namespace

xps::Page one_path_page(int segments) {
    std::string data = "M 0,0";
    data.reserve(static_cast<size_t>(segments) * 12);
    // Odd lines end at the bottom and even ones at the top. With 4 segments the ends are x 204,
    // 408, 612 and 0. The product is an int, so about 2.6 million segments is the limit; 0 skips
    // the loop and its division.
    for (int i = 1; i <= segments; ++i) {
        // Back and forth across the page, each line a little apart.
        const int x = (i % 2 != 0 ? i : segments - i) * 816 / segments;
        data += " L " + std::to_string(x) + "," + (i % 2 != 0 ? kHeight : "0");
    }
    data += " Z";
    return {kWidth, kHeight, "<Path Fill=\"#FF000000\" Data=\"" + data + "\"/>\n"};
}

xps::Page overdrawn_page(int fills) {
    std::string body;
    const std::string fill = "<Path Fill=\"#80000000\" Data=\"M 0,0 L " + kWidth + ",0 L " + kWidth + "," + kHeight +
                             " L 0," + kHeight + " Z\"/>\n";
    body.reserve(fill.size() * static_cast<size_t>(fills));
    for (int i = 0; i < fills; ++i) body += fill;
    return {kWidth, kHeight, body};
}

std::string many_page_package(int pages) {
    return xps::package(std::vector<xps::Page>(static_cast<size_t>(pages), xps::Page{kWidth, kHeight, ""}));
}

}  // namespace dravlin::test

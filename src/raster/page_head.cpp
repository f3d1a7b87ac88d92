/*
 * Finds the end of the start tag in one forward scan over the bytes, without an XML parser. It
 * skips what may stand before the tag, checks the tag's name, then walks the attributes to the
 * closing bracket. Input that ends early or looks unusual gives an empty string, never a partial
 * head.
 */
#include "raster/page_head.h"

#include <cstring>

namespace dravlin::raster {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool starts_with(const char* at, const char* end, const char* text) {
    const size_t n = std::strlen(text);
    return static_cast<size_t>(end - at) >= n && std::memcmp(at, text, n) == 0;
}

// Past the first `text` at or after `at`; null when there is none before
// `end`.
const char* past(const char* at, const char* end, const char* text) {
    const size_t n = std::strlen(text);
    // With 2 bytes left and a `text` of 3, the loop ends before memcmp could read past `end`.
    for (; static_cast<size_t>(end - at) >= n; ++at) {
        if (std::memcmp(at, text, n) == 0) return at + n;
    }
    return nullptr;
}

}  // namespace

std::string fixed_page_head(const char* data, size_t size) {
    const char* at = data;
    const char* const end = data + size;
    if (starts_with(at, end, "\xEF\xBB\xBF")) at += 3;
    for (;;) {
        while (at < end && is_space(*at)) ++at;
        if (starts_with(at, end, "<?")) {
            at = past(at + 2, end, "?>");
        } else if (starts_with(at, end, "<!--")) {
            // Searching after all four opening characters keeps their dashes from counting as part
            // of the comment's end.
            at = past(at + 4, end, "-->");
        } else {
            break;
        }
        if (at == nullptr) return {};
    }
    static const char kTag[] = "<FixedPage";
    if (!starts_with(at, end, kTag)) return {};
    at += sizeof kTag - 1;
    // The name must end here, or a longer one such as FixedPages would match.
    if (at == end || !(is_space(*at) || *at == '>' || *at == '/')) return {};
    for (; at < end; ++at) {
        const char c = *at;
        if (c == '"' || c == '\'') {
            // Jumps to the matching quote, so a bracket or slash inside a value cannot end the
            // tag.
            const void* close = std::memchr(at + 1, c, static_cast<size_t>(end - at - 1));
            if (close == nullptr) return {};
            at = static_cast<const char*>(close);
        } else if (c == '<' || c == '&' || (c == '/' && (at + 1 == end || at[1] != '>'))) {
            return {};
        } else if (c == '>') {
            std::string head(data, static_cast<size_t>(at + 1 - data));
            if (at[-1] != '/') head += "</FixedPage>";
            return head;
        }
    }
    return {};
}

}  // namespace dravlin::raster

/*
 * Measures and copies NUL-terminated UTF-16 and converts it to and from UTF-8. Both conversions
 * pass through a 32-bit code point: surrogate pairs are joined before encoding and split again
 * after decoding. Malformed input does not end a conversion; U+FFFD takes its place and reading
 * goes on.
 */
#include "platform/text.h"

#include <cstdint>

namespace dravlin::platform {

size_t u16_length(const char16_t* text) {
    size_t n = 0;
    while (text[n] != u'\0') ++n;
    return n;
}

void u16_copy(char16_t* dest, size_t capacity, const char16_t* source, size_t count) {
    if (capacity == 0) return;
    size_t n = 0;
    // n + 1 keeps a unit free for the terminator. count is tested before source[n], so a source
    // without a NUL is not read past count.
    while (n + 1 < capacity && n < count && source[n] != u'\0') {
        dest[n] = source[n];
        ++n;
    }
    dest[n] = u'\0';
}

// Expects no surrogates and nothing above 0x10FFFF. U+20AC takes the three-byte branch and gives
// E2 82 AC.
static void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size() && text[i] != u'\0'; ++i) {
        uint32_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the extra ++i skips the
            // low half.
            u = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        append_utf8(out, u);
    }
    return out;
}

std::string utf16_to_utf8(const char16_t* text) {
    return text ? utf16_to_utf8(std::u16string_view(text, u16_length(text))) : std::string();
}

// Unlike the other direction, a NUL byte is converted and does not end the text.
std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0xFFFD;
        size_t extra = 0;
        // Smallest code point that needs this many bytes; a lower result is an overlong form, such
        // as C0 80 for 0, and is refused.
        uint32_t min = 0;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F; extra = 1; min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F; extra = 2; min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07; extra = 3; min = 0x10000;
        }
        // Stays 1 on failure, so the byte after a bad lead is tried as a new start: E2 41 gives
        // U+FFFD, then A.
        size_t used = 1;
        if (extra != 0) {
            bool ok = true;
            for (size_t k = 1; k <= extra; ++k) {
                if (i + k >= text.size()) { ok = false; break; }
                const auto c = static_cast<unsigned char>(text[i + k]);
                if ((c & 0xC0) != 0x80) { ok = false; break; }
                cp = (cp << 6) | (c & 0x3F);
            }
            if (ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                used = extra + 1;
            } else {
                cp = 0xFFFD;
            }
        } else if (b >= 0x80) {
            cp = 0xFFFD;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += used;
    }
    return out;
}

}  // namespace dravlin::platform

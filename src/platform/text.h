// UTF-16 text as the program holds it, and its conversion to UTF-8 for
// system calls and the print stream.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dravlin::platform {

// Capacity of a path text buffer, terminator included, in UTF-16 units.
constexpr size_t kPathCapacity = 260;

// Number of code units before the first NUL.
size_t u16_length(const char16_t* text);

// Bounded copy into a buffer of `capacity` units: keeps at most capacity - 1
// units of `source` (stopping at its NUL or after `count` units, whichever is
// first) and always terminates. Nothing happens when capacity is 0.
void u16_copy(char16_t* dest, size_t capacity, const char16_t* source,
              size_t count = std::u16string_view::npos);

// UTF-16 (up to its first NUL) to UTF-8. Unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);
std::string utf16_to_utf8(const char16_t* text);

// UTF-8 to UTF-16. Malformed sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

}  // namespace dravlin::platform

// Files that lie beside the program: the colour library and the clean-up
// script.
#pragma once

#include <cstddef>

namespace dravlin {

// The program's own path less its last 7 characters (the length of
// "dravlin"), which leaves its folder with the closing "/" followed by the
// program's name prefix, joined with `name`, into `out` (bounded by
// `capacity`). False, with `out` empty, when the program's path cannot be
// read, is shorter than 7 characters, or the joined path does not fit.
bool beside_program(char16_t* out, size_t capacity, const char16_t* name);

}  // namespace dravlin

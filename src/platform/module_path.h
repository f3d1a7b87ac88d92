// The running program's own file.
#pragma once

#include <cstddef>

namespace dravlin::platform {

// Length of the program's own file name, "dravlin": the path less this many
// units ends with the program's folder and its name prefix.
constexpr size_t kProgramNameLength = 7;

// Writes the program's full path (UTF-16, at most capacity - 1 units, always
// terminated) and returns its length; 0 when it cannot be read.
size_t own_executable_path(char16_t* path, size_t capacity);

}  // namespace dravlin::platform

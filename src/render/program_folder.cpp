#include "render/program_folder.h"

#include <climits>

#include "platform/module_path.h"
#include "platform/text.h"

namespace dravlin {

bool beside_program(char16_t* out, size_t capacity, const char16_t* name) {
    if (capacity == 0) return false;
    out[0] = 0;
    // Room for any path the system gives, as for the pipe-name prefix, so
    // that the cut lands on the real end of the program's name.
    char16_t path[PATH_MAX];
    const size_t n = platform::own_executable_path(path, PATH_MAX);
    if (n <= platform::kProgramNameLength) return false;
    const size_t folder = n - platform::kProgramNameLength;
    // A path cut short would name some other file: none rather than that.
    if (folder + platform::u16_length(name) >= capacity) return false;
    platform::u16_copy(out, capacity, path, folder);
    platform::u16_copy(out + folder, capacity - folder, name);
    return true;
}

}  // namespace dravlin

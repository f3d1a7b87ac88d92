#include "render/program_folder.h"

#include "app/state.h"
#include "platform/module_path.h"
#include "platform/text.h"

namespace dravlin {

bool beside_program(char16_t* out, size_t capacity, const char16_t* name) {
    if (capacity == 0) return false;
    out[0] = 0;
    char16_t path[kPathCapacity];
    const size_t n = platform::own_executable_path(path, kPathCapacity);
    if (n <= platform::kProgramNameLength) return false;
    platform::u16_copy(out, capacity, path, n - platform::kProgramNameLength);
    const size_t used = platform::u16_length(out);
    platform::u16_copy(out + used, capacity - used, name);
    return true;
}

}  // namespace dravlin

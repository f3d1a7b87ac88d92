/*
 * Resolves the /proc/self/exe link and hands the result on as UTF-16, cut to the caller's buffer.
 */
#include "platform/module_path.h"

#include <climits>
#include <string>

#include <unistd.h>

#include "platform/text.h"

namespace dravlin::platform {

size_t own_executable_path(char16_t* path, size_t capacity) {
    if (capacity == 0) return 0;
    path[0] = u'\0';
    char link[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", link, sizeof(link));
    // A result that fills the buffer may have been cut.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof(link)) return 0;
    // readlink writes no terminator, so n alone bounds the view.
    const std::u16string wide = utf8_to_utf16(std::string_view(link, static_cast<size_t>(n)));
    u16_copy(path, capacity, wide.c_str(), wide.size());
    // Counted afresh, since the copy may have cut the path.
    return u16_length(path);
}

}  // namespace dravlin::platform

/*
 * Reads an environment variable as a bounded decimal number.
 */
#include "platform/environment.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace dravlin::platform {

std::optional<uint64_t> environment_number(const char* name, uint64_t highest) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return std::nullopt;
    const char* end = text + std::strlen(text);
    uint64_t value = 0;
    const auto [stop, ec] = std::from_chars(text, end, value);
    // from_chars skips no spaces and takes no sign, and trailing text leaves stop before end, so "
    // 5", "+5" and "5x" are all refused.
    if (ec != std::errc() || stop != end || value > highest) return std::nullopt;
    return value;
}

}  // namespace dravlin::platform

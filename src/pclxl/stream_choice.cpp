/*
 * Translates between the stream options and their environment variables, in both directions.
 * Reading and writing share the same names and values, so entries built for a child process read
 * back as the same choice.
 */
#include "pclxl/stream_choice.h"

#include <cstdlib>
#include <cstring>

namespace dravlin {

StreamChoice g_streamChoice;

namespace {

constexpr char kDeltaRow[] = "deltarow";
constexpr char kOn[] = "1";

// The match is exact and case-sensitive; an unset variable counts as no match.
bool variable_is(const char* name, const char* value) {
    const char* text = std::getenv(name);
    return text != nullptr && std::strcmp(text, value) == 0;
}

}  // namespace

StreamChoice stream_choice_from_environment() {
    // The order must follow StreamChoice's fields: delta_row, then skip_white.
    return {variable_is(kCompressionVariable, kDeltaRow), variable_is(kSkipWhiteVariable, kOn)};
}

std::vector<std::string> stream_choice_environment(const StreamChoice& choice) {
    std::vector<std::string> entries;
    if (choice.delta_row) entries.push_back(std::string(kCompressionVariable) + "=" + kDeltaRow);
    if (choice.skip_white) entries.push_back(std::string(kSkipWhiteVariable) + "=" + kOn);
    return entries;
}

}  // namespace dravlin

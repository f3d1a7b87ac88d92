// Local time and the computer's name.
#pragma once

#include <cstddef>

namespace dravlin::platform {

struct LocalTime {
    int year, month, day;      // month 1-12, day 1-31
    int hour, minute, second;  // 0-23, 0-59, 0-59
};

LocalTime local_time_now();

// The computer's name in `buffer` (NUL-terminated); false when it cannot be
// obtained.
bool computer_name(char* buffer, size_t capacity);

}  // namespace dravlin::platform

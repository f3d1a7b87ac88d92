/*
 * Reads the local time and the host name; a failed time conversion gives midnight on 1 January
 * 1970.
 */
#include "platform/clock.h"

#include <ctime>

#include <unistd.h>

namespace dravlin::platform {

LocalTime local_time_now() {
    const time_t now = time(nullptr);
    struct tm t {};
    if (localtime_r(&now, &t) == nullptr) return LocalTime{1970, 1, 1, 0, 0, 0};
    // struct tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    return LocalTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

bool computer_name(char* buffer, size_t capacity) {
    if (capacity == 0) return false;
    if (gethostname(buffer, capacity) != 0) {
        buffer[0] = '\0';
        return false;
    }
    // A name that fills the buffer may come back unterminated.
    buffer[capacity - 1] = '\0';
    return true;
}

}  // namespace dravlin::platform

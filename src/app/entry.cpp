#include "app/entry.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>

#include "app/pipe_link.h"
#include "app/state.h"
#include "jobinfo/info_loader.h"
#include "jobinfo/sheet_plan.h"
#include "platform/message_pipe.h"
#include "platform/module_path.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "render/job_renderer.h"
#include "sink/sink.h"

namespace dravlin {

// The terminator is the only bound of the scan, so `from` must not lie beyond it; starting on the
// terminator itself gives npos.
static size_t find_unit(const char16_t* text, size_t from, char16_t unit) {
    for (size_t i = from; text[i] != u'\0'; ++i) {
        if (text[i] == unit) return i;
    }
    return std::u16string_view::npos;
}

bool split_command_line(int argc, const char16_t* const* argv, char16_t* input, char16_t* info,
                        char16_t* number) {
    // argv[0] is the program, so argc 4 means three arguments.
    if (argc >= 4) {
        platform::u16_copy(input, platform::kPathCapacity, argv[1]);
        platform::u16_copy(info, platform::kPathCapacity, argv[2]);
        platform::u16_copy(number, kPipeNumberCapacity, argv[3]);
        return true;
    }
    if (argc != 2) return false;
    const char16_t* arg = argv[1];
    const size_t first = find_unit(arg, 0, u'/');
    if (first == std::u16string_view::npos) return false;
    const size_t second = find_unit(arg, first + 1, u'/');
    if (second == std::u16string_view::npos) return false;
    // For "a/b/12", first is 1 and second is 3: input takes 1 unit, info takes 3 - 1 - 1 = 1, and
    // number takes the rest, "12".
    platform::u16_copy(input, platform::kPathCapacity, arg, first);
    platform::u16_copy(info, platform::kPathCapacity, arg + first + 1, second - first - 1);
    platform::u16_copy(number, kPipeNumberCapacity, arg + second + 1);
    return true;
}

static bool is_c_space(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

int32_t parse_pipe_number(const char16_t* field) {
    size_t i = 0;
    while (is_c_space(field[i])) ++i;
    bool negative = false;
    if (field[i] == u'+' || field[i] == u'-') {
        negative = field[i] == u'-';
        ++i;
    }
    // Growth stops just past the 32-bit range, so the sum cannot overflow.
    constexpr int64_t kLimit = static_cast<int64_t>(INT32_MAX) + 1;
    int64_t value = 0;
    for (; field[i] >= u'0' && field[i] <= u'9'; ++i) {
        // For "99999999999" value stops at 9999999999; the remaining digit is passed over and the
        // result becomes INT32_MAX.
        if (value <= kLimit) value = value * 10 + (field[i] - u'0');
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

void build_prefix(const char16_t* exe_path, char16_t* prefix_out) {
    prefix_out[0] = u'\0';
    const size_t length = platform::u16_length(exe_path);
    if (length <= platform::kProgramNameLength) return;
    // The cut goes by length alone. For "/opt/x-dravlin", 14 - 7 leaves "/opt/x-", the scan stops
    // at slash = 5, and the prefix is "x-".
    const size_t kept = length - platform::kProgramNameLength;
    size_t slash = kept;
    while (slash > 0 && exe_path[slash - 1] != u'/') --slash;
    if (slash == 0) return;  // no "/" in what remains
    platform::u16_copy(prefix_out, kPrefixCapacity, exe_path + slash, kept - slash);
}

void build_pipe_name(const char16_t* prefix_text, int32_t number, char16_t* name) {
    char digits[16];
    // The longest number, "-2147483648", takes 11 characters and a terminator, which fits the 16.
    std::snprintf(digits, sizeof(digits), "%d", static_cast<int>(number));
    std::u16string text = prefix_text;
    text += u"xps";
    text += platform::utf8_to_utf16(digits);
    text += u"pipe";
    platform::u16_copy(name, kPipeNameCapacity, text.c_str(), text.size());
}

void serve_pipe(const char16_t* pipe_name) {
    // One listener holds the name for the whole loop, so that no other
    // process can take it between two instances; who may connect is checked
    // as each peer is accepted.
    platform::PipeListener* listener = platform::pipe_listen(pipe_name);
    if (listener == nullptr) return;
    for (int attempt = 0; attempt < kMaxServingAttempts; ++attempt) {
        g_hPipe = platform::pipe_accept(listener);
        // A failed accept uses up an attempt too, so ten failures in a row end the loop after
        // about three seconds of sleeping.
        if (g_hPipe == nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            continue;
        }
        if (!platform::run_thread_and_wait(InstanceThread, g_hPipe)) break;
        // A nonzero flag ends the loop, so a read that leaves the flag alone finds it still 0 and
        // leads to the refusal below.
        if (g_bRender != 0) {
            // No further instance is served, but the name stays held while
            // the job runs.
            platform::pipe_listener_stop(listener);
            // The renderer closes g_hPipe when the job is done.
            SaveXpsPageToTiff(g_szInputFileName);
            break;
        }
        // WriteThread closes this connection and clears g_hPipe before the next accept.
        if (!platform::run_thread_and_wait(WriteThread, g_hPipe)) break;
    }
    platform::pipe_listener_close(listener);
}

int wmain(int argc, const char16_t* const* argv) {
    char16_t number[kPipeNumberCapacity];
    if (!split_command_line(argc, argv, g_szInputFileName, g_szInfoFileName, number)) return 0;
    // A fourth argument names the job's sheet plan.
    g_szSheetPlanFileName[0] = u'\0';
    if (argc >= 5) platform::u16_copy(g_szSheetPlanFileName, platform::kPathCapacity, argv[4]);
    // Room for any path the system gives, so that the cut lands on the real end.
    char16_t exe_path[PATH_MAX];
    platform::own_executable_path(exe_path, PATH_MAX);
    build_prefix(exe_path, prefix);
    char16_t pipe_name[kPipeNameCapacity];
    build_pipe_name(prefix, parse_pipe_number(number), pipe_name);
    serve_pipe(pipe_name);
    return 0;
}

}  // namespace dravlin

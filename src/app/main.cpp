#include <optional>
#include <string>
#include <vector>

#include "app/entry.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "pclxl/stream_choice.h"
#include "app/probe_mode.h"

// Every thread's stack is guarded beyond MuPDF's largest frames. The modes
// xps2pxl and the filters run dravlin in come first; a job's
// arguments come in UTF-8 and are handed on in UTF-16, and what its stream
// may leave out or code otherwise comes from the environment.
int main(int argc, char** argv) {
    dravlin::platform::guard_new_thread_stacks(size_t{64} << 10);
    if (const std::optional<int> status = dravlin::run_dravlin_mode(argc, argv)) return *status;
    dravlin::g_streamChoice = dravlin::stream_choice_from_environment();
    std::vector<std::u16string> args;
    args.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) args.push_back(dravlin::platform::utf8_to_utf16(argv[i]));
    std::vector<const char16_t*> wide;
    wide.reserve(args.size() + 1);
    for (const auto& a : args) wide.push_back(a.c_str());
    wide.push_back(nullptr);
    dravlin::wmain(argc, wide.data());
    return 0;
}

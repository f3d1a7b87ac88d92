// One conversion: dravlin started beside xps2pxl on a free pipe number, the
// peer played over its pipe, the stream written out as it arrives.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>

#include "options.h"

namespace dravlin::xps2pxl {

struct RunRequest {
    std::string program;     // dravlin's path
    std::string xps_path;
    std::string info_path;
    uint32_t page_count = 0;  // the pages dravlin renders, for the progress line
    int out_fd = -1;          // where the stream goes
    Verbosity verbosity = Verbosity::Normal;
    bool progress = false;    // show "page n of N" on stderr
};

enum class RunEnd {
    Finished,     // the job ended with "RenderJobFinish"
    NotStarted,   // dravlin could not be started
    NoPipe,       // dravlin ended, or never opened its pipe, before the peer connected
    TimedOut,     // dravlin stayed silent too long and was stopped
    Unfinished,   // the pipe closed before "RenderJobFinish"
    Interrupted,  // one of the stop signals came
};

struct RunResult {
    RunEnd end = RunEnd::NotStarted;
    std::string detail;        // the reason dravlin could not be started
    int exit_signal = 0;       // the signal that ended dravlin, if one did
    int stop_signal = 0;       // the signal that interrupted the run
    bool write_failed = false;
    int write_errno = 0;
    uint64_t bytes = 0;        // stream bytes received
    size_t pages = 0;          // EndPage operators received
    std::string pipe_name;
};

// Runs the job. `stop_signals` are blocked in the calling thread (and so in
// the peer thread it starts); the run waits for them and, when one comes,
// ends dravlin and returns Interrupted. dravlin starts with them unblocked.
// A collate file dravlin leaves behind after an unfinished job is removed.
RunResult run_job(const RunRequest& request, const sigset_t& stop_signals);

}  // namespace dravlin::xps2pxl

// One conversion: dravlin started on a pipe whose name this process has
// bound and hands over, the peer played over it, the stream written out as
// it arrives.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pclxl/stream_choice.h"

namespace dravlin {

// What a run tells on standard error besides its failures: Verbose adds
// how dravlin was started and what it said (xps2pxl -v).
enum class Verbosity { Quiet, Normal, Verbose };

struct RunRequest {
    std::string program;     // dravlin's path
    std::string xps_path;
    std::string info_path;
    std::string sheets_path;  // the sheet plan; none when empty
    std::vector<int> inherited_fds;  // descriptors dravlin inherits (its files as /dev/fd/N)
    int out_fd = -1;          // where the stream goes
    StreamChoice stream;      // passed to dravlin in its environment
    Verbosity verbosity = Verbosity::Normal;
    // Called for every page of the stream as it passes (its number from 1
    // and its copy count).
    std::function<void(uint64_t page, uint32_t copies)> on_page;
};

enum class RunEnd {
    Finished,     // the job ended with "RenderJobFinish"
    NotStarted,   // dravlin could not be started
    NoPipe,       // dravlin ended, or never served its pipe, before the peer connected
    Untrusted,    // the pipe was served by some process other than dravlin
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
    uint64_t pages = 0;        // pages in the stream (EndPage operators)
    bool stream_readable = true;  // the page count could read the whole PCL XL part
    std::string pipe_name;
    std::string dravlin_said;  // what dravlin wrote on its standard error, if anything
};

// Runs the job. `stop_signals` are blocked in the calling thread (and so in
// the peer thread it starts); the run waits for them and, when one comes,
// ends dravlin and returns Interrupted. dravlin starts with them unblocked.
RunResult run_job(const RunRequest& request, const sigset_t& stop_signals);

}  // namespace dravlin

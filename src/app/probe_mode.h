// The work the front ends ask of dravlin, which alone holds MuPDF (they
// run it in a process of its own each time):
//
//   dravlin --probe FILE       the probe of FILE, its answer
//                              (jobinfo/probe_record.h) on standard output
//
// A job is named by one argument, or three or four, never by two, so no
// job is taken for one of these.
#pragma once

#include <optional>
#include <string>

#include "jobinfo/probe_record.h"

namespace dravlin {

// The probe, in this process.
XpsProbe probe_xps(const std::string& path);

// The exit status of the mode the command line asks for; none when it asks
// for no mode (it names a job, or nothing).
std::optional<int> run_dravlin_mode(int argc, const char* const* argv);

}  // namespace dravlin

// The work xps2pxl and the CUPS filters ask of dravlin, which alone holds
// MuPDF (apart.h runs it):
//
//   dravlin --probe FILE       the probe of FILE (xps_probe.h), its answer
//                              (probe_answer.h) on standard output
//
// A job is named by one argument, or three or four, never by two, so no
// job is taken for one of these.
#pragma once

#include <optional>

namespace dravlin::xps2pxl {

// The exit status of the mode the command line asks for; none when it asks
// for no mode (it names a job, or nothing).
std::optional<int> run_dravlin_mode(int argc, const char* const* argv);

}  // namespace dravlin::xps2pxl

// What the front ends make of the probe of their input (jobinfo/
// probe_record.h): why it cannot be printed, what to warn of, and the probe
// run in a process of its own.
#pragma once

#include <string>

#include "jobinfo/probe_record.h"

namespace dravlin {

// Why the input called `name` cannot be printed, as the probe found it
// ("report.pdf is not a readable PDF file (...)", "page 3 of x.xps cannot be
// used (...)"); empty when it can.
std::string probe_failure(const XpsProbe& probe, const std::string& name);

// What a printable input called `name` should be warned of: a file MuPDF
// had to repair ("report.pdf is damaged or cut short: ..."); empty when
// nothing.
std::string probe_warning(const XpsProbe& probe, const std::string& name);

// The probe in a child process of its own, which ends before this returns:
// MuPDF's code and memory stay out of this process (which stays small while
// dravlin runs), and a fault of MuPDF on a hostile file takes down only the
// child, which reads as a file that cannot be read. A probe that takes
// more than `seconds` (the time a page may take) is killed and gives a file
// that cannot be checked.
XpsProbe probe_xps_apart(const std::string& path, int seconds);

}  // namespace dravlin

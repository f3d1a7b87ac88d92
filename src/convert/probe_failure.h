// What the front ends make of the probe of their input (jobinfo/
// probe_record.h): why it cannot be printed, and what to warn of.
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

}  // namespace dravlin

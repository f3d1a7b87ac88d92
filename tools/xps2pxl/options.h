// xps2pxl's command line.
#pragma once

#include <optional>
#include <string>

#include "convert/conversion_request.h"
#include "convert/job_run.h"

namespace dravlin::xps2pxl {

struct Options {
    enum class Action { Convert, DumpInfo, Help, Version } action = Action::Convert;
    std::string input;                  // the XPS file, or the info file for DumpInfo
    std::optional<std::string> output;  // "-" is standard output
    std::optional<std::string> info;    // an info file used as it is
    // The job settings, --pages, --fit (pages larger than the paper shrunk
    // onto it instead of cut), --layout NAME=VALUE and the stream's
    // choices. With --info only the stream's choices, which are not part
    // of the info file, are taken from it.
    ConversionRequest request;
    // --memory: the job's memory budget, as CUPS's RIP_MAX_CACHE writes it.
    std::optional<std::string> memory;
    // --page-time-limit: seconds a page may take, as DRAVLIN_PAGE_TIME_LIMIT
    // writes it.
    std::optional<std::string> page_time_limit;
    Verbosity verbosity = Verbosity::Normal;
};

// Parses argv; on a usage error returns nullopt with the reason in *error.
std::optional<Options> parse_options(int argc, char** argv, std::string* error);

// The --help text.
std::string usage_text();

}  // namespace dravlin::xps2pxl

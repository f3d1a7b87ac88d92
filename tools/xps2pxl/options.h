// xps2pxl's command line.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion_request.h"
#include "convert/job_run.h"
#include "convert/page_list.h"
#include "pclxl/stream_choice.h"

namespace dravlin::xps2pxl {

struct Options {
    enum class Action { Convert, DumpInfo, Help, Version } action = Action::Convert;
    std::string input;                  // the XPS file, or the info file for DumpInfo
    std::optional<std::string> output;  // "-" is standard output
    std::optional<std::string> info;    // an info file used as it is
    JobOptions job;
    // The layout of the pages on the sheets (sheet_layout.h): the pages
    // chosen, pages larger than the paper shrunk onto it instead of cut,
    // and the layout options as CUPS names them (--layout NAME=VALUE).
    std::optional<PageList> pages;
    bool fit = false;
    std::map<std::string, std::string> layout;
    // --memory: the job's memory budget, as CUPS's RIP_MAX_CACHE writes it.
    std::optional<std::string> memory;
    // What the stream may code otherwise or leave out; not part of the
    // info file, so it goes with --info too.
    StreamChoice stream;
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

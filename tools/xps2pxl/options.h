// xps2pxl's command line.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "page_list.h"
#include "paper.h"
#include "pclxl/stream_choice.h"

namespace dravlin::xps2pxl {

enum class Verbosity { Quiet, Normal, Verbose };

// How the paper of every page is chosen.
struct PaperChoice {
    enum class Kind { Auto, Named, Custom } kind = Kind::Auto;
    const NamedPaper* named = nullptr;
    CustomSize custom{};
};

// The job's settings as the user gave them; what is not given keeps the
// value of a plain one-sided A4/auto job of one copy.
struct JobOptions {
    uint16_t copies = 1;
    bool collate = false;
    uint16_t duplex = 0;  // 0 off, 2 long edge, 1 short edge
    bool manual_duplex = false;
    PaperChoice paper;
    uint8_t media = 0;
    int16_t tray = 0;
    uint8_t resolution = 0;  // 0 = 600, 1 = 1200, 2 = 2400 dpi
    bool econo = false;
    bool image_enhance = false;
    uint8_t screen = 0;
    std::optional<std::array<int8_t, 3>> gray_adjust;  // low, mid, high
    std::array<int8_t, 3> color_adjust = {0, 0, 0};
    std::optional<std::string> title;
    std::optional<std::string> owner;
    std::string printer;
    uint32_t job_id = 0;
};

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

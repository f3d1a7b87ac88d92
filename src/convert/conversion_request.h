// What a front end asks of a conversion, whichever way it takes the job
// (xps2pxl's command line, a CUPS filter's arguments and its queue's PPD,
// an IPP job's attributes): the job's settings, how its pages are laid out
// on the sheets, the papers the printer takes and how the stream is made.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "convert/page_list.h"
#include "convert/paper.h"
#include "convert/sheet_layout.h"
#include "jobinfo/probe_record.h"
#include "pclxl/stream_choice.h"

namespace dravlin {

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

struct ConversionRequest {
    // The job record's settings and the paper of its pages.
    JobOptions job;
    // The pages chosen (xps2pxl's --pages, an IPP job's page-ranges), laid
    // out as the layout option page-ranges; none: every page.
    std::optional<PageList> pages;
    // What becomes of a page larger than its paper:
    //   Cut       cut to it (print-scaling=none), unless the layout options
    //             scale it;
    //   Shrink    shrunk onto it (print-scaling=auto), unless they scale it
    //             otherwise; a page larger than any paper goes on the
    //             default paper;
    //   ByLayout  as the layout options, taken as a CUPS job gives them,
    //             scale it (without a word of theirs: shrunk); a page larger
    //             than any paper goes on the default paper unless they say
    //             print-scaling=none.
    enum class Fit { Cut, Shrink, ByLayout } fit = Fit::Cut;
    // The layout options as CUPS names them (sheet_layout.h).
    LayoutOptionMap layout;
    // The document is laid out on the job's paper already (pdftopdf's
    // output): its pages print as they are, the layout options unread.
    bool laid_out = false;
    // The largest paper the printer takes, and the paper a page larger than
    // it goes on when it is shrunk.
    CustomSize largest_paper = {kMaxWidth, kMaxHeight};
    PageSize default_paper = a4_size();
    // What the stream may code otherwise or leave out.
    StreamChoice stream;
};

}  // namespace dravlin

// The job's settings from what CUPS hands a filter: the job's options (as
// cupsParseOptions reads argv[5]) over the defaults of the queue's PPD, and
// the copies, user, title, queue and job id. They become the same job
// options xps2pxl's command line gives, so that both write their info
// files alike.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "xps2pxl/options.h"

namespace dravlin::cups {

using OptionMap = std::map<std::string, std::string>;

// The "*DefaultName: choice" lines of the PPD at `path`, by name ("PageSize"
// for "*DefaultPageSize"); empty when it cannot be read.
OptionMap ppd_defaults(const std::string& path);

struct FilterJob {
    uint32_t job_id = 0;
    std::string user;
    std::string title;
    std::string copies;   // argv[4] as given
    std::string printer;  // the queue ($PRINTER)
    OptionMap options;    // the job's own options
    OptionMap defaults;   // the PPD's defaults
};

struct FilterSettings {
    xps2pxl::JobOptions job;
    std::vector<std::string> notes;  // options passed over, and why
};

// The job options for `job`; nullopt, with the reason in *error, when the
// job cannot be printed as asked (copies out of range, a paper larger than
// the raster).
//
// For each setting the job's PPD option comes first, then its IPP
// attribute, then the PPD's default:
//   copies        argv[4], 1 to 65535
//   collation     Collate, collate, multiple-document-handling
//   duplex        Duplex (None, DuplexNoTumble, DuplexTumble), sides
//   manual duplex ManualDuplex
//   paper         PageSize, media: a PPD keyword, a PWG self-describing name
//                 (iso_a4_210x297mm), Custom.WxH[pt|in|cm|mm], or a paper
//                 name of xps2pxl; none of them: each page's own size
//   media type    MediaType, media-type (stationery, thick, labels,
//                 envelope, stationery-recycled, postcard)
//   tray          InputSlot (Auto, Tray2, Tray3), media-source
//   resolution    Resolution, printer-resolution (600dpi, 1200dpi, 2400dpi)
//   toner saving  EconoMode; image enhancement ImageEnhance
// An option whose value is none of these is passed over, with a note.
std::optional<FilterSettings> filter_settings(const FilterJob& job, std::string* error);

}  // namespace dravlin::cups

// The job's settings from what CUPS hands a filter: the job's options (as
// cupsParseOptions reads argv[5]) over the defaults of the queue's PPD, and
// the copies, user, title, queue and job id. They become a conversion
// request (convert/conversion_request.h), as xps2pxl's command line and
// the printer application's jobs do, so that all write their info files
// alike.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "printer_ppd.h"
#include "convert/conversion_request.h"

namespace dravlin::cups {

struct FilterJob {
    uint32_t job_id = 0;
    std::string user;
    std::string title;
    std::string copies;   // argv[4] as given
    std::string printer;  // the queue ($PRINTER)
    OptionMap options;    // the job's own options
    OptionMap defaults;   // the PPD's defaults
    // The papers and custom sizes the printer takes; without it, those of
    // printer_without_ppd().
    const PrinterPpd* printer_ppd = nullptr;
};

struct FilterSettings {
    // The job's settings, its layout options, the printer's papers and how
    // the stream is made; the document is taken as the job gives it.
    ConversionRequest request;
    std::vector<std::string> notes;  // option values passed over, and why
    bool paper_chosen = false;       // the job's own options name its paper
};

// The job options for `job`; nullopt, with the reason in *error, when the
// job cannot be printed as asked (copies out of range, a paper or custom
// size the printer does not take: the reason names the sizes it takes).
//
// For each setting the job's PPD option comes first, then its IPP
// attribute, then the PPD's default:
//   copies        argv[4], 1 to 65535
//   collation     Collate, collate, multiple-document-handling
//   duplex        Duplex (None, DuplexNoTumble, DuplexTumble), sides
//   manual duplex ManualDuplex
//   paper         PageSize, media (the job's own only, not the PPD's
//                 default): a PPD keyword, a PWG self-describing name
//                 (iso_a4_210x297mm), a PPD or PWG name libcups knows the
//                 size of (pwg.h), Custom.WxH[pt|in|cm|mm], or a paper name
//                 of xps2pxl; none of them: each page's own size
//   media type    MediaType, media-type (stationery, thick, labels,
//                 envelope, stationery-recycled, postcard)
//   tray          InputSlot (Auto, Tray2, Tray3), media-source
//   resolution    Resolution, printer-resolution (600dpi, 1200dpi, 2400dpi)
//   toner saving  EconoMode; image enhancement ImageEnhance
//   stream        Compression (Exact; Smaller: DeltaRow rows where smaller,
//                 white bands left out)
//   layout        the job's own options as they are (sheet_layout.h); the
//                 largest paper is the PPD's largest custom size and the
//                 default paper its PageSize default
// An option whose value is none of these is passed over, with a note; so
// is any other PPD option of the job whose value the PPD does not offer.
std::optional<FilterSettings> filter_settings(const FilterJob& job, std::string* error);

// A length in tenths of a millimetre as millimetres for messages ("297",
// "76.2").
std::string millimetres(int32_t tenths_of_mm);

}  // namespace dravlin::cups

// What the filter learns of the queue's PPD, read with libcups' PPD
// functions: the default choice of every option, the choices each option
// offers, the papers it lists and the range of its custom sizes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "convert/paper.h"

namespace dravlin::cups {

// Option names and choices compared without regard to case, as CUPS
// compares them.
struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const;
};

using OptionMap = std::map<std::string, std::string>;

struct PpdPaper {
    std::string keyword;  // the PageSize choice ("A4")
    CustomSize size;  // portrait, tenths of a millimetre
};

struct PrinterPpd {
    OptionMap defaults;  // by option keyword ("PageSize" -> "A4")
    std::map<std::string, std::vector<std::string>, NoCase> choices;
    std::vector<PpdPaper> papers;
    // Custom sizes: none when the PPD has no CustomPageSize.
    std::optional<CustomSize> custom_min;
    std::optional<CustomSize> custom_max;

    // Whether the PPD has the option `keyword` and whether `choice` is one
    // of its choices.
    bool has_option(const std::string& keyword) const;
    bool knows(const std::string& keyword, const std::string& choice) const;
};

// The PPD at `path`; nullopt, with libcups' reason in *error, when it
// cannot be read.
std::optional<PrinterPpd> read_ppd(const std::string& path, std::string* error);

// The printer the filter assumes without a PPD: every paper of xps2pxl's
// table and custom sizes up to the render target.
PrinterPpd printer_without_ppd();

}  // namespace dravlin::cups

// libcups 2.4 marks its PPD functions deprecated; they are still the way a
// filter of a PPD queue reads its PPD, and this file is built without the
// deprecation warnings (CMakeLists.txt).
#include "printer_ppd.h"

#include <cups/ppd.h>
#include <strings.h>

#include <cmath>
#include <memory>

namespace dravlin::cups {

namespace {

struct PpdClose {
    void operator()(ppd_file_t* ppd) const { ppdClose(ppd); }
};

// An inch is 254 tenths of a millimetre or 72 points. Rounding to the nearest takes up the PPD's
// two-decimal sizes: 595.28 points gives 2100.02, stored as 2100.
int32_t tenths_of_points(float points) { return static_cast<int32_t>(std::lround(points * 254.0 / 72.0)); }

}  // namespace

// Keys that differ only in case are one key to the map, so a lookup of "pagesize" finds
// "PageSize".
bool NoCase::operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

bool PrinterPpd::has_option(const std::string& keyword) const { return choices.count(keyword) != 0; }

// The keyword is matched by the map's NoCase order and the choice by strcasecmp, so "true" matches
// "True". An option the PPD lacks gives false as well; has_option tells the two cases apart.
bool PrinterPpd::knows(const std::string& keyword, const std::string& choice) const {
    const auto it = choices.find(keyword);
    if (it == choices.end()) return false;
    for (const std::string& c : it->second)
        if (strcasecmp(c.c_str(), choice.c_str()) == 0) return true;
    return false;
}

std::optional<PrinterPpd> read_ppd(const std::string& path, std::string* error) {
    const std::unique_ptr<ppd_file_t, PpdClose> ppd(ppdOpenFile(path.c_str()));
    if (!ppd) {
        int line = 0;
        const ppd_status_t status = ppdLastError(&line);
        *error = "cannot read the PPD " + path + ": " + ppdErrorString(status) + " (line " + std::to_string(line) + ")";
        return std::nullopt;
    }
    // Must come before the loop: ppdFindMarkedChoice finds only what has been marked.
    ppdMarkDefaults(ppd.get());
    PrinterPpd printer;
    for (int g = 0; g < ppd->num_groups; ++g) {
        const ppd_group_t& group = ppd->groups[g];
        for (int o = 0; o < group.num_options; ++o) {
            const ppd_option_t& option = group.options[o];
            // Indexing makes the entry even when the option has no choices, so has_option is still
            // true for it.
            std::vector<std::string>& choices = printer.choices[option.keyword];
            for (int c = 0; c < option.num_choices; ++c) choices.emplace_back(option.choices[c].choice);
            // An option without a marked choice gets no entry in defaults.
            if (const ppd_choice_t* marked = ppdFindMarkedChoice(ppd.get(), option.keyword))
                printer.defaults[option.keyword] = marked->choice;
        }
    }
    for (int s = 0; s < ppd->num_sizes; ++s) {
        const ppd_size_t& size = ppd->sizes[s];
        // Custom stands for the variable size, not a paper; its range goes into custom_min and
        // custom_max.
        if (strcasecmp(size.name, "Custom") == 0) continue;
        printer.papers.push_back({size.name, {tenths_of_points(size.width), tenths_of_points(size.length)}});
    }
    // Index 0 is the width, 1 the length. Both limits are set together or both stay empty.
    if (ppd->variable_sizes) {
        printer.custom_min = CustomSize{tenths_of_points(ppd->custom_min[0]), tenths_of_points(ppd->custom_min[1])};
        printer.custom_max = CustomSize{tenths_of_points(ppd->custom_max[0]), tenths_of_points(ppd->custom_max[1])};
    }
    return printer;
}

// The table's sizes are already in tenths of a millimetre. defaults and choices stay empty, so
// has_option and knows are false for every keyword.
PrinterPpd printer_without_ppd() {
    PrinterPpd printer;
    for (const NamedPaper& paper : named_papers())
        printer.papers.push_back({std::string(paper.ppd_keyword), {paper.width, paper.height}});
    printer.custom_min = CustomSize{kMinCustomWidth, kMinCustomHeight};
    printer.custom_max = CustomSize{kMaxWidth, kMaxHeight};
    return printer;
}

}  // namespace dravlin::cups

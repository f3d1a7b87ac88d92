#include "cups_options.h"

#include <strings.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <vector>

#include "xps2pxl/paper.h"

namespace dravlin::cups {

namespace {

using xps2pxl::CustomSize;
using xps2pxl::JobOptions;
using xps2pxl::NamedPaper;
using xps2pxl::PaperChoice;

bool same(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Where a setting's value comes from: the job's options under any of the
// setting's names, then the PPD's defaults under the same names. A value
// that names no choice is passed over, with a note, for the next.
struct Lookup {
    const FilterJob& job;
    FilterSettings& settings;

    std::vector<std::pair<std::string, std::string>> values(std::initializer_list<const char*> names) const {
        std::vector<std::pair<std::string, std::string>> found;
        for (const OptionMap* map : {&job.options, &job.defaults}) {
            for (const char* name : names) {
                const auto it = map->find(name);
                if (it != map->end()) found.emplace_back(name, it->second);
            }
        }
        return found;
    }

    // The first value of `names` that `parse` takes (it returns false for a
    // value that names no choice); false when none does.
    template <typename Parse>
    bool first(std::initializer_list<const char*> names, Parse parse) {
        for (const auto& [name, value] : values(names)) {
            if (parse(name, value)) return true;
            settings.notes.push_back(name + "=" + value + " is not a value the printer knows; passed over");
        }
        return false;
    }

    // The position of `value` among `words` (compared without regard to
    // case); -1 when it is none of them.
    static int pick(const std::string& value, std::initializer_list<std::initializer_list<const char*>> words) {
        int index = 0;
        for (const auto& synonyms : words) {
            for (const char* w : synonyms)
                if (same(value, w)) return index;
            ++index;
        }
        return -1;
    }

    // Sets *out to the position among `words` of the first value of
    // `names` found there.
    template <typename T>
    void choose(std::initializer_list<const char*> names,
                std::initializer_list<std::initializer_list<const char*>> words, T* out) {
        first(names, [&](const std::string&, const std::string& value) {
            const int index = pick(value, words);
            if (index >= 0) *out = static_cast<T>(index);
            return index >= 0;
        });
    }

    // A boolean option: bare (cupsParseOptions gives "true"), True/False,
    // yes/no, on/off.
    void flag(std::initializer_list<const char*> names, bool* out) {
        uint8_t on = *out ? 1 : 0;
        choose(names, {{"false", "no", "off"}, {"true", "yes", "on"}}, &on);
        *out = on != 0;
    }
};

// A decimal number, with its digits after the point.
std::optional<double> parse_decimal(std::string_view text) {
    if (text.empty() || text.size() > 12) return std::nullopt;
    for (const char c : text)
        if (!(c >= '0' && c <= '9') && c != '.') return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !(value > 0)) return std::nullopt;
    return value;
}

// "WxH" with a unit after H (pt, in, cm, mm; `unit` when none) in tenths of
// a millimetre.
std::optional<CustomSize> parse_size(std::string_view text, std::string_view unit) {
    for (const char* u : {"pt", "in", "cm", "mm"}) {
        if (text.size() > 2 && same(text.substr(text.size() - 2), u)) {
            unit = u;
            text.remove_suffix(2);
            break;
        }
    }
    const double tenths_per_unit = same(unit, "in") ? 254.0 : same(unit, "cm") ? 100.0 : same(unit, "mm") ? 10.0
                                                                                                          : 254.0 / 72;
    const size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    const auto w = parse_decimal(text.substr(0, x));
    const auto h = parse_decimal(text.substr(x + 1));
    if (!w || !h) return std::nullopt;
    const double width = std::round(*w * tenths_per_unit);
    const double height = std::round(*h * tenths_per_unit);
    if (width < 1 || height < 1 || width > 1e6 || height > 1e6) return std::nullopt;
    return CustomSize{static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

// The named paper of exactly this size (to the rounding of its units), in
// either orientation; else the size itself.
PaperChoice paper_of_size(CustomSize size) {
    PaperChoice paper;
    auto close = [](int32_t a, int32_t b) { return a - b <= 1 && b - a <= 1; };
    for (const NamedPaper& named : xps2pxl::named_papers()) {
        if ((close(named.width, size.width) && close(named.height, size.height)) ||
            (close(named.width, size.height) && close(named.height, size.width))) {
            paper.kind = PaperChoice::Kind::Named;
            paper.named = &named;
            return paper;
        }
    }
    paper.kind = PaperChoice::Kind::Custom;
    paper.custom = size;
    return paper;
}

// The paper a PageSize or media value names; nullopt when it names none.
std::optional<PaperChoice> parse_paper(const std::string& value) {
    PaperChoice paper;
    paper.kind = PaperChoice::Kind::Named;
    for (const NamedPaper& named : xps2pxl::named_papers()) {
        if (same(value, named.pwg_name)) {
            paper.named = &named;
            return paper;
        }
    }
    if ((paper.named = xps2pxl::find_ppd_paper(value)) != nullptr) return paper;
    if ((paper.named = xps2pxl::find_paper(value)) != nullptr) return paper;
    // Custom.WxH, in points unless a unit follows.
    if (value.size() > 7 && same(std::string_view(value).substr(0, 7), "Custom.")) {
        const auto size = parse_size(std::string_view(value).substr(7), "pt");
        if (!size) return std::nullopt;
        PaperChoice custom;
        custom.kind = PaperChoice::Kind::Custom;
        custom.custom = *size;
        return custom;
    }
    // A PWG self-describing name: class_name_WxHunit.
    const size_t underscore = value.find_last_of('_');
    if (underscore != std::string::npos && value.find('_') != underscore) {
        const std::string_view dims = std::string_view(value).substr(underscore + 1);
        if (dims.ends_with("mm") || dims.ends_with("in")) {
            if (const auto size = parse_size(dims, "mm")) return paper_of_size(*size);
        }
    }
    return std::nullopt;
}

// The first entry of a "media" list that names a paper (the list may also
// name a type or a tray).
std::optional<PaperChoice> paper_in_media(const std::string& media) {
    size_t start = 0;
    while (start <= media.size()) {
        const size_t comma = media.find(',', start);
        const std::string entry = media.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (auto paper = parse_paper(entry)) return paper;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return std::nullopt;
}

}  // namespace

OptionMap ppd_defaults(const std::string& path) {
    OptionMap defaults;
    std::ifstream in(path);
    constexpr std::string_view kDefault = "*Default";
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with(kDefault)) continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const size_t value = line.find_first_not_of(" \t", colon + 1);
        const size_t end = line.find_last_not_of(" \t\r");
        if (value == std::string::npos || end < value) continue;
        defaults[line.substr(kDefault.size(), colon - kDefault.size())] = line.substr(value, end - value + 1);
    }
    return defaults;
}

std::optional<FilterSettings> filter_settings(const FilterJob& filter_job, std::string* error) {
    FilterSettings settings;
    Lookup look{filter_job, settings};
    JobOptions& job = settings.job;

    long copies = 0;
    const auto [end, ec] = std::from_chars(filter_job.copies.data(), filter_job.copies.data() + filter_job.copies.size(), copies);
    if (ec != std::errc() || end != filter_job.copies.data() + filter_job.copies.size() || copies < 1 || copies > 65535) {
        *error = "the number of copies, " + filter_job.copies + ", is not from 1 to 65535";
        return std::nullopt;
    }
    job.copies = static_cast<uint16_t>(copies);
    job.title = filter_job.title;
    job.owner = filter_job.user;
    job.printer = filter_job.printer;
    job.job_id = filter_job.job_id;

    if (const auto handling = filter_job.options.find("multiple-document-handling");
        handling != filter_job.options.end() && !filter_job.options.count("Collate") &&
        !filter_job.options.count("collate")) {
        // Only the uncollated handling leaves the copies to the printer.
        job.collate = !same(handling->second, "separate-documents-uncollated-copies");
    } else {
        look.flag({"Collate", "collate"}, &job.collate);
    }
    // duplex: 0 off, 2 long edge, 1 short edge
    look.choose({"Duplex", "sides"},
                {{"None", "one-sided"}, {"DuplexTumble", "two-sided-short-edge"},
                 {"DuplexNoTumble", "two-sided-long-edge"}},
                &job.duplex);
    look.flag({"ManualDuplex"}, &job.manual_duplex);

    std::string too_large;
    look.first({"PageSize", "media"}, [&](const std::string& name, const std::string& value) {
        const auto paper = name == "media" ? paper_in_media(value) : parse_paper(value);
        if (!paper) return false;
        if (paper->kind == PaperChoice::Kind::Custom &&
            (paper->custom.width > xps2pxl::kMaxWidth || paper->custom.height > xps2pxl::kMaxHeight)) {
            too_large = value;
        }
        job.paper = *paper;
        return true;
    });
    if (!too_large.empty()) {
        *error = "the paper " + too_large + " is larger than the printable 220.8 x 355.6 mm";
        return std::nullopt;
    }

    look.choose({"MediaType", "media-type"},
                {{"Plain", "stationery"},
                 {"Thick", "stationery-heavyweight", "cardstock"},
                 {"Labels"},
                 {"Envelope"},
                 {"Recycled", "stationery-recycled"},
                 {"Postcard"}},
                &job.media);
    look.choose({"InputSlot", "media-source"}, {{"Auto"}, {"Tray2", "tray-2"}, {"Tray3", "tray-3"}}, &job.tray);
    look.choose({"Resolution", "printer-resolution"}, {{"600dpi"}, {"1200dpi"}, {"2400dpi"}}, &job.resolution);
    look.flag({"EconoMode"}, &job.econo);
    look.flag({"ImageEnhance"}, &job.image_enhance);
    return settings;
}

}  // namespace dravlin::cups

#include "cups_options.h"

#include <cups/cups.h>  // cups/pwg.h needs the declarations before it
#include <cups/pwg.h>
#include <strings.h>

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "convert/paper.h"

namespace dravlin::cups {

namespace {

bool same(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Where a setting's value comes from: the job's options under any of the
// setting's names, then the PPD's defaults under the same names. A value
// that names no choice is passed over, with a note, for the next.
struct Lookup {
    const FilterJob& job;
    FilterSettings& settings;

    std::vector<std::pair<std::string, std::string>> values(std::initializer_list<const char*> names,
                                                             bool job_only = false) const {
        std::vector<std::pair<std::string, std::string>> found;
        for (const OptionMap* map : {&job.options, &job.defaults}) {
            if (job_only && map == &job.defaults) break;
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
    bool first(std::initializer_list<const char*> names, Parse parse, bool job_only = false) {
        for (const auto& [name, value] : values(names, job_only)) {
            if (parse(name, value)) return true;
            settings.notes.push_back(name + "=" + value + " is not a value the printer knows; passed over");
        }
        return false;
    }

    // first() over the job's own options alone.
    template <typename Parse>
    bool first_of_job(std::initializer_list<const char*> names, Parse parse) {
        return first(names, parse, true);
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

// Tenths of a millimetre from libcups' hundredths.
int32_t tenths(int hundredths) { return (hundredths + 5) / 10; }

// The named paper of exactly this size (to the rounding of its units), in
// either orientation; else the size itself.
PaperChoice paper_of_size(CustomSize size) {
    PaperChoice paper;
    auto close = [](int32_t a, int32_t b) { return a - b <= 1 && b - a <= 1; };
    for (const NamedPaper& named : named_papers()) {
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
// Custom.WxH (in points unless a unit follows) is always a custom size;
// other names libcups knows the size of are the named paper of that size,
// if there is one.
std::optional<PaperChoice> parse_paper(const std::string& value) {
    PaperChoice paper;
    paper.kind = PaperChoice::Kind::Named;
    if ((paper.named = find_ppd_paper(value)) != nullptr) return paper;
    if ((paper.named = find_paper(value)) != nullptr) return paper;
    const pwg_media_t* media = pwgMediaForPWG(value.c_str());
    if (media == nullptr) media = pwgMediaForPPD(value.c_str());
    if (media == nullptr) media = pwgMediaForLegacy(value.c_str());
    if (media == nullptr || media->width <= 0 || media->length <= 0 || media->width > 10000000 ||
        media->length > 10000000)
        return std::nullopt;
    const CustomSize size{tenths(media->width), tenths(media->length)};
    if (value.size() > 7 && same(std::string_view(value).substr(0, 7), "Custom.")) {
        PaperChoice custom;
        custom.kind = PaperChoice::Kind::Custom;
        custom.custom = size;
        return custom;
    }
    return paper_of_size(size);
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

std::string size_text(CustomSize size) { return millimetres(size.width) + " x " + millimetres(size.height) + " mm"; }

// Whether the printer takes `paper`: a paper its PPD lists (by size, in
// either orientation), or a custom size within its range.
bool printer_takes(const PrinterPpd& printer, const PaperChoice& paper) {
    const CustomSize size = paper.kind == PaperChoice::Kind::Named ? CustomSize{paper.named->width, paper.named->height}
                                                                   : paper.custom;
    auto close = [](int32_t a, int32_t b) { return a - b <= 1 && b - a <= 1; };
    if (paper.kind == PaperChoice::Kind::Named) {
        for (const PpdPaper& p : printer.papers) {
            if ((close(p.size.width, size.width) && close(p.size.height, size.height)) ||
                (close(p.size.width, size.height) && close(p.size.height, size.width)))
                return true;
        }
    }
    return printer.custom_min && printer.custom_max && size.width >= printer.custom_min->width - 1 &&
           size.height >= printer.custom_min->height - 1 && size.width <= printer.custom_max->width + 1 &&
           size.height <= printer.custom_max->height + 1;
}

// "it takes Letter, Legal, A4 and custom sizes from 76.2 x 127 mm to
// 220.8 x 355.6 mm"
std::string sizes_taken(const PrinterPpd& printer) {
    std::string text = "it takes ";
    for (size_t i = 0; i < printer.papers.size(); ++i) {
        if (i > 0) text += ", ";
        text += printer.papers[i].keyword;
    }
    if (printer.custom_min && printer.custom_max)
        text += (printer.papers.empty() ? "" : " and ") + std::string("custom sizes from ") +
                size_text(*printer.custom_min) + " to " + size_text(*printer.custom_max);
    return text;
}

// The PPD options the mapping reads; the job's values of any other PPD
// option are checked against the PPD's choices alone.
constexpr const char* kMappedPpdOptions[] = {"PageSize", "Duplex", "ManualDuplex", "MediaType", "InputSlot",
                                             "Resolution", "Collate", "EconoMode", "ImageEnhance",
                                             "Compression"};

}  // namespace

std::string millimetres(int32_t tenths_of_mm) {
    std::string text = std::to_string(tenths_of_mm / 10);
    if (tenths_of_mm % 10 != 0) text += "." + std::to_string(tenths_of_mm % 10);
    return text;
}

std::optional<FilterSettings> filter_settings(const FilterJob& filter_job, std::string* error) {
    FilterSettings settings;
    Lookup look{filter_job, settings};
    JobOptions& job = settings.request.job;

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

    // The paper is the job's own choice; without one, each page keeps its
    // own size (the queue's default paper is pdftopdf's, for what it lays
    // out).
    const PrinterPpd fallback = filter_job.printer_ppd ? PrinterPpd{} : printer_without_ppd();
    const PrinterPpd& printer = filter_job.printer_ppd ? *filter_job.printer_ppd : fallback;
    std::string refused;
    look.first_of_job({"PageSize", "media"}, [&](const std::string& name, const std::string& value) {
        const auto paper = name == "media" ? paper_in_media(value) : parse_paper(value);
        if (!paper) return false;
        if (!printer_takes(printer, *paper)) {
            const CustomSize size = paper->kind == PaperChoice::Kind::Named
                                        ? CustomSize{paper->named->width, paper->named->height}
                                        : paper->custom;
            refused = "the paper " + name + "=" + value + " (" + size_text(size) +
                      ") is not one the printer takes; " + sizes_taken(printer);
        }
        job.paper = *paper;
        settings.paper_chosen = true;
        return true;
    });
    if (!refused.empty()) {
        *error = refused;
        return std::nullopt;
    }
    // The job's layout options are drawn by dravlin from the document
    // itself, as CUPS gives them: a page larger than its paper is shrunk
    // onto it unless the job says print-scaling=none, and a page larger
    // than any paper the printer takes onto the queue's default paper (A4
    // without a PPD or one it knows).
    settings.request.layout = filter_job.options;
    settings.request.fit = ConversionRequest::Fit::ByLayout;
    if (filter_job.printer_ppd && filter_job.printer_ppd->custom_max)
        settings.request.largest_paper = *filter_job.printer_ppd->custom_max;
    const auto default_size = filter_job.defaults.find("PageSize");
    if (default_size != filter_job.defaults.end()) {
        if (const NamedPaper* paper = find_ppd_paper(default_size->second))
            settings.request.default_paper = {paper->width, paper->height};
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
    // What the queue's installable options say is fitted (lpadmin -o
    // OptionDuplex=False): a two-sided job on a printer without its duplex
    // unit, or a tray that is not there, is printed as it can be, and said.
    const auto fitted = [&](const char* option) {
        const auto it = filter_job.defaults.find(option);
        return it == filter_job.defaults.end() || !same(it->second, "False");
    };
    if (job.duplex != 0 && !fitted("OptionDuplex")) {
        settings.notes.push_back("two-sided printing: the printer has no duplex unit fitted (OptionDuplex); "
                                 "printed one-sided");
        job.duplex = 0;
    }
    if ((job.tray == 1 && !fitted("OptionTray2")) || (job.tray == 2 && !fitted("OptionTray3"))) {
        settings.notes.push_back(std::string("tray ") + (job.tray == 1 ? "2" : "3") +
                                 ": it is not fitted (OptionTray" + (job.tray == 1 ? "2" : "3") +
                                 "); the printer chooses the tray");
        job.tray = 0;
    }
    look.choose({"Resolution", "printer-resolution"}, {{"600dpi"}, {"1200dpi"}, {"2400dpi"}}, &job.resolution);
    look.flag({"EconoMode"}, &job.econo);
    look.flag({"ImageEnhance"}, &job.image_enhance);
    // Smaller: DeltaRow where it is smaller, and white bands left out.
    int compression = 0;
    look.choose({"Compression"}, {{"Exact"}, {"Smaller"}}, &compression);
    settings.request.stream = {compression == 1, compression == 1};

    // IPP attributes the queue offers whose other values this printer has
    // not: said, not passed over in silence.
    for (const auto& [name, value] : filter_job.options) {
        if (same(name, "print-color-mode") && !same(value, "monochrome") && !same(value, "auto") &&
            !same(value, "auto-monochrome") && !same(value, "process-monochrome"))
            settings.notes.push_back(name + "=" + value + ": the printer prints in grey only");
        if (same(name, "finishings") && value != "3")
            settings.notes.push_back(name + "=" + value + ": the printer has no finishings; passed over");
        if (same(name, "print-quality"))
            settings.notes.push_back(name + "=" + value +
                                     ": the printer has one quality (Resolution and printer-resolution set the "
                                     "resolution it is told); passed over");
    }

    if (filter_job.printer_ppd) {
        for (const auto& [name, value] : filter_job.options) {
            bool mapped = false;
            for (const char* m : kMappedPpdOptions) mapped = mapped || same(name, m);
            if (!mapped && printer.has_option(name) && !printer.knows(name, value))
                settings.notes.push_back(name + "=" + value + " is not a value the printer knows; passed over");
        }
    }
    return settings;
}

}  // namespace dravlin::cups

#include "job_request.h"

#include <cstdlib>
#include <iterator>
#include <string_view>

#include "convert/job_settings.h"
#include "convert/paper.h"

namespace dravlin::printer_app {

namespace {

constexpr const char* kMediaTypes[] = {"stationery",          "stationery-heavyweight", "labels", "envelope",
                                       "stationery-recycled", "postcard"};
constexpr const char* kMediaSources[] = {"auto", "tray-2", "tray-3"};

// The index of `value` in `table`; -1 when it is not there.
template <size_t N>
int index_of(const char* const (&table)[N], const std::string& value) {
    for (size_t i = 0; i < N; ++i)
        if (value == table[i]) return static_cast<int>(i);
    return -1;
}

// Hundredths of a millimetre in tenths, rounded.
int32_t tenths(int hundredths) { return (hundredths + 5) / 10; }

bool custom_size_fits(int32_t w, int32_t h) {
    return w >= kMinCustomWidth && h >= kMinCustomHeight && w <= kMaxWidth &&
           h <= kMaxHeight;
}

std::string size_text(int width, int length) {
    const auto mm = [](int hundredths) {
        std::string text = std::to_string(hundredths / 100);
        if (const int rest = hundredths % 100; rest != 0)
            text += "." + std::to_string(rest / 10) + (rest % 10 != 0 ? std::to_string(rest % 10) : "");
        return text;
    };
    return mm(width) + " x " + mm(length) + " mm";
}

// The paper the job names: one of the table's, else a custom size within
// the printer's limits; none when the job names no paper.
bool choose_paper(const IppJob& job, PaperChoice* paper, std::string* error) {
    if (job.media.empty() && job.media_width <= 0) return true;
    if (const NamedPaper* named = find_pwg_paper(job.media)) {
        paper->kind = PaperChoice::Kind::Named;
        paper->named = named;
        return true;
    }
    // A size of the job's own is that paper's when it is one of the
    // table's (as PWG's names round it), else a custom size.
    const int32_t w = tenths(job.media_width);
    const int32_t h = tenths(job.media_length);
    for (const NamedPaper& named : named_papers()) {
        if (std::abs(named.width - w) <= 1 && std::abs(named.height - h) <= 1) {
            paper->kind = PaperChoice::Kind::Named;
            paper->named = &named;
            return true;
        }
    }
    if (!custom_size_fits(w, h)) {
        *error = "the printer takes no paper of " + size_text(job.media_width, job.media_length) +
                 (job.media.empty() ? "" : " (" + job.media + ")") +
                 ": custom sizes go from 76.2 x 127 to 220.8 x 355.6 mm";
        return false;
    }
    paper->kind = PaperChoice::Kind::Custom;
    paper->custom = {w, h};
    return true;
}

// The job settings every kind of job shares: paper, media, tray, sides,
// toner saving, the names.
std::optional<JobOptions> job_options(const IppJob& job, std::string* error) {
    JobOptions options;
    if (!choose_paper(job, &options.paper, error)) return std::nullopt;
    if (!job.media_type.empty()) {
        const int type = index_of(kMediaTypes, job.media_type);
        if (type < 0) {
            *error = "the printer takes no media-type " + job.media_type;
            return std::nullopt;
        }
        options.media = static_cast<uint8_t>(type);
    }
    if (!job.media_source.empty()) {
        const int tray = index_of(kMediaSources, job.media_source);
        if (tray < 0) {
            *error = "the printer has no media-source " + job.media_source;
            return std::nullopt;
        }
        options.tray = static_cast<int16_t>(tray);
    }
    if (job.sides == "two-sided-long-edge") options.duplex = 2;
    else if (job.sides == "two-sided-short-edge") options.duplex = 1;
    // Draft quality saves toner; the resolution is 600 dpi at every quality.
    options.econo = job.quality == 3;
    options.title = job.name;
    options.owner = job.user;
    return options;
}

}  // namespace

const char* const* media_type_keywords(int* count) {
    *count = static_cast<int>(std::size(kMediaTypes));
    return kMediaTypes;
}

const char* const* media_source_keywords(int* count) {
    *count = static_cast<int>(std::size(kMediaSources));
    return kMediaSources;
}

std::optional<ConversionRequest> document_request(const IppJob& job, std::string* error) {
    const auto options = job_options(job, error);
    if (!options) return std::nullopt;
    ConversionRequest request;
    request.job = *options;
    if (job.copies < 1 || job.copies > 65535) {
        *error = "copies " + std::to_string(job.copies) + " is out of range (1 to 65535)";
        return std::nullopt;
    }
    request.job.copies = static_cast<uint16_t>(job.copies);
    request.job.collate = job.collate && job.copies > 1;
    if (job.first_page > 0) {
        const std::string range = std::to_string(job.first_page) + "-" +
                                  (job.last_page > 0 ? std::to_string(job.last_page) : std::string());
        request.pages = PageList::parse(range);
        if (!request.pages) {
            *error = "page-ranges " + range + " names no pages";
            return std::nullopt;
        }
    }
    // The sheet layout scales and turns the pages as the job asks;
    // without print-scaling, pages larger than the paper are cut, as
    // xps2pxl cuts them without --fit.
    if (!job.scaling.empty()) request.layout["print-scaling"] = job.scaling;
    if (job.orientation >= 3 && job.orientation <= 6)
        request.layout["orientation-requested"] = std::to_string(job.orientation);
    return request;
}

std::optional<JobSettings> raster_settings(const IppJob& job, std::string* error) {
    const auto options = job_options(job, error);
    if (!options) return std::nullopt;
    return build_job_settings(*options, job.name, {});
}

std::optional<PageSettings> raster_page(const IppJob& job, int width, int length, std::string* error) {
    IppJob sized = job;
    if (job.media.empty() && job.media_width <= 0) {
        sized.media_width = width;
        sized.media_length = length;
    }
    const auto chosen = job_options(sized, error);
    if (!chosen) return std::nullopt;
    const std::vector<PageSize> page = {{tenths(width), tenths(length)}};
    return build_job_settings(*chosen, job.name, page).pages.front();
}

}  // namespace dravlin::printer_app

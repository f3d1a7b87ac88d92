#include "filter_run.h"

#include <cups/cups.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cups_options.h"
#include "printer_ppd.h"
#include "xps2pxl/apart.h"
#include "xps2pxl/conversion.h"
#include "xps2pxl/job_settings.h"
#include "xps2pxl/layout.h"
#include "raster/memory_budget.h"
#include "raster/page_time.h"

namespace dravlin::cups {
namespace {

// A page larger than any paper is named in a warning of its own up to this
// many pages; the rest are counted.
constexpr size_t kPagesNamed = 10;

int fail(const std::string& reason) {
    std::fprintf(stderr, "ERROR: %s\n", reason.c_str());
    return 1;
}

void warn(const std::string& text) { std::fprintf(stderr, "WARNING: %s\n", text.c_str()); }

OptionMap parse_job_options(const char* text) {
    cups_option_t* options = nullptr;
    const int count = cupsParseOptions(text, 0, &options);
    OptionMap map;
    for (int i = 0; i < count; ++i) map[options[i].name] = options[i].value;
    cupsFreeOptions(count, options);
    return map;
}

const char* environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Whether a page of `page`'s size fits the largest paper the printer takes,
// in either orientation.
bool fits_printer(const xps2pxl::PageSize& page, const PrinterPpd* printer) {
    const xps2pxl::CustomSize largest = printer && printer->custom_max
                                            ? *printer->custom_max
                                            : xps2pxl::CustomSize{xps2pxl::kMaxWidth, xps2pxl::kMaxHeight};
    auto within = [&](int32_t w, int32_t h) { return w <= largest.width + 1 && h <= largest.height + 1; };
    return within(page.width, page.height) || within(page.height, page.width);
}

// The pages (1-based) of `pages` that fit no paper of the printer.
std::vector<size_t> oversize_pages(const std::vector<xps2pxl::PageSize>& pages, const PrinterPpd* printer) {
    std::vector<size_t> found;
    for (size_t i = 0; i < pages.size(); ++i)
        if (!fits_printer(pages[i], printer)) found.push_back(i + 1);
    return found;
}

// One WARNING: line for each page of `oversize` (the first kPagesNamed of
// them), saying what becomes of it.
void warn_oversize(const std::vector<size_t>& oversize, const std::vector<xps2pxl::PageSize>& pages,
                   const std::string& what) {
    for (size_t i = 0; i < oversize.size() && i < kPagesNamed; ++i) {
        const xps2pxl::PageSize& page = pages[oversize[i] - 1];
        warn("page " + std::to_string(oversize[i]) + " (" + millimetres(page.width) + " x " +
             millimetres(page.height) + " mm) is larger than any paper the printer takes: " + what);
    }
    if (oversize.size() > kPagesNamed)
        warn("and so are " + xps2pxl::pages_text(oversize.size() - kPagesNamed) + " more");
}

// The paper pdftopdf puts the pages on: the job's, else the PPD's default.
std::string paper_laid_out_on(const FilterJob& job) {
    for (const char* name : {"PageSize", "media"}) {
        if (const auto it = job.options.find(name); it != job.options.end()) return it->second;
    }
    const auto it = job.defaults.find("PageSize");
    return it != job.defaults.end() ? it->second : std::string("the queue's default paper");
}

// Whether the job asks pdftopdf for anything: a layout option with a value
// that changes the pages. The scheduler passes number-up=1 with every job;
// that, and the other values that leave the pages as they are, do not
// count.
bool asks_for_layout(const OptionMap& options) {
    static const std::pair<const char*, const char*> kNoChange[] = {
        {"number-up", "1"},         {"page-set", "all"},       {"outputorder", "normal"},
        {"OutputOrder", "Normal"},  {"page-border", "none"},   {"orientation-requested", "3"},
        {"print-scaling", "auto"},  {"mirror", "false"},       {"mirror", "off"},
        {"mirror", "no"},           {"fit-to-page", "false"},  {"fitplot", "false"},
        {"landscape", "false"},     {"booklet", "off"},        {"page-delivery", "same-order"},
        {"MirrorPrint", "False"},
    };
    for (const auto& [name, value] : options) {
        if (!xps2pxl::is_layout_option(name)) continue;
        bool changes = name != "number-up-layout";  // only with number-up
        for (const auto& [option, same] : kNoChange)
            if (strcasecmp(name.c_str(), option) == 0 && strcasecmp(value.c_str(), same) == 0) changes = false;
        if (changes) return true;
    }
    return false;
}

// What pdftopdf does with a page larger than the paper under the job's
// scaling options: print-scaling=none cuts it, the rest shrink it.
bool cuts_large_pages(const OptionMap& options) {
    const auto it = options.find("print-scaling");
    return it != options.end() && it->second == "none" && !options.count("fit-to-page");
}

int run_filter(int argc, char** argv, FilterInput input) {
    FilterJob job;
    job.job_id = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    job.user = argv[2];
    job.title = argv[3];
    job.copies = argv[4];
    job.options = parse_job_options(argv[5]);
    job.printer = environment("PRINTER");
    std::fprintf(stderr, "DEBUG: job options: %s\n", argv[5]);
    // The job's memory budget is CUPS's RIP_MAX_CACHE (RIPCache in
    // cupsd.conf): dravlin reads it from this environment, which it inherits.
    // It is kept below what the filter's control group lets it hold.
    const raster::JobMemory memory = raster::job_memory_from_environment();
    for (const std::string& warning : raster::job_memory_warnings(memory)) warn(warning);
    std::fprintf(stderr, "DEBUG: memory budget %zu MiB (RIP_MAX_CACHE=%s)\n", memory.budget >> 20,
                 environment("RIP_MAX_CACHE"));
    // The time a page may take is the administrator's DRAVLIN_PAGE_TIME_LIMIT
    // (SetEnv in cupsd.conf): the probe of the input reads it, and dravlin
    // from this environment, which it inherits.
    int seconds = 0;
    const char* limit = environment("DRAVLIN_PAGE_TIME_LIMIT");
    if (raster::parse_page_time_limit(limit, &seconds))
        std::fprintf(stderr, "DEBUG: page time limit %d s (DRAVLIN_PAGE_TIME_LIMIT=%s)\n", seconds, limit);
    else if (*limit != '\0')
        warn("DRAVLIN_PAGE_TIME_LIMIT=" + std::string(limit) + " is no time limit (whole seconds, 1 to " +
             std::to_string(raster::kLongestPageTimeLimit) + "): pages may take " +
             std::to_string(raster::kDefaultPageTimeLimit) + " s");
    else
        std::fprintf(stderr, "DEBUG: page time limit %d s (no DRAVLIN_PAGE_TIME_LIMIT)\n",
                     raster::kDefaultPageTimeLimit);
    std::string error;
    std::optional<PrinterPpd> ppd;
    if (*environment("PPD") != '\0') {
        ppd = read_ppd(environment("PPD"), &error);
        if (!ppd) return fail(error);
        job.defaults = ppd->defaults;
        job.printer_ppd = &*ppd;
    }
    auto settings = filter_settings(job, &error);
    if (!settings) return fail(error);
    for (const std::string& note : settings->notes) warn(note);

    // dravlin also reads the input with MuPDF for the filter.
    const std::string program = xps2pxl::find_dravlin(DRAVLIN_FROM_FILTER);
    if (program.empty()) return fail("cannot find dravlin beside the filter or at " DRAVLIN_FROM_FILTER);
    xps2pxl::use_dravlin(program);
    xps2pxl::Conversion conversion;
    if (!conversion.open_input(argc == 7 ? argv[6] : "-", &error)) return fail(error);

    if (input == FilterInput::Xps) {
        const std::vector<size_t> oversize = oversize_pages(conversion.pages(), job.printer_ppd);
        const bool layout = asks_for_layout(job.options);
        if (layout || !oversize.empty()) {
            const std::vector<xps2pxl::PageSize> original = conversion.pages();
            xps2pxl::LayoutRequest request;
            request.options = argv[5];
            // Pages larger than the paper are shrunk onto it unless the job
            // says how to scale.
            if (!oversize.empty() && !job.options.count("print-scaling") && !job.options.count("fit-to-page"))
                request.options += " print-scaling=auto";
            request.ppd = environment("PPD");
            request.job_id = argv[1];
            request.user = argv[2];
            request.title = argv[3];
            request.show_messages = true;
            std::fprintf(stderr, "DEBUG: laying out %s with pdftopdf\n", conversion.input_name().c_str());
            if (!conversion.lay_out(request, &error)) return fail(error);
            const std::string paper = paper_laid_out_on(job);
            warn_oversize(oversize, original,
                          cuts_large_pages(job.options) ? "printed at its size on " + paper + " and cut to it"
                                                        : "shrunk onto " + paper);
        }
    } else {
        warn_oversize(oversize_pages(conversion.pages(), job.printer_ppd), conversion.pages(),
                      "cut to the largest paper");
    }

    const JobSettings records =
        xps2pxl::build_job_settings(settings->job, conversion.input_name(), conversion.pages());
    if (!conversion.make_info(records, &error)) return fail(error);

    const uint64_t expected = conversion.expected_pages();
    std::fprintf(stderr, "DEBUG: %s of %s, %s\n", xps2pxl::pages_text(conversion.pages().size()).c_str(),
                 conversion.input_name().c_str(), xps2pxl::pages_text(expected).c_str());
    const auto on_page = [expected](uint64_t page, uint32_t copies) {
        std::fprintf(stderr, "PAGE: %llu %u\nINFO: page %llu of %llu\n", static_cast<unsigned long long>(page),
                     copies, static_cast<unsigned long long>(page), static_cast<unsigned long long>(expected));
    };
    const xps2pxl::Conversion::Outcome outcome =
        conversion.run(program, 1, "standard output", settings->stream, xps2pxl::Verbosity::Quiet, on_page);
    switch (outcome.end) {
        case xps2pxl::Conversion::End::Converted: return 0;
        case xps2pxl::Conversion::End::Failed: return fail(outcome.error);
        case xps2pxl::Conversion::End::Interrupted: break;
    }
    std::fprintf(stderr, "INFO: cancelled\n");
    xps2pxl::end_by_signal(outcome.stop_signal);
}

}  // namespace

int filter_main(int argc, char** argv, const char* name, FilterInput input) {
    if (argc < 6 || argc > 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", name);
        return 1;
    }
    // Messages reach the scheduler one whole line at a time.
    std::setvbuf(stderr, nullptr, _IOLBF, 0);
    return run_filter(argc, argv, input);
}

}  // namespace dravlin::cups

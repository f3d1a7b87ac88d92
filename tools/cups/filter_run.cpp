#include "filter_run.h"

#include <cups/cups.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cups_options.h"
#include "printer_ppd.h"
#include "convert/apart.h"
#include "convert/conversion.h"
#include "convert/job_setup.h"
#include "convert/sheet_job.h"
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

// Whether a page of `page`'s size fits `largest`, the largest paper the
// printer takes, in either orientation.
bool fits_printer(const PageSize& page, const CustomSize& largest) {
    auto within = [&](int32_t w, int32_t h) { return w <= largest.width + 1 && h <= largest.height + 1; };
    return within(page.width, page.height) || within(page.height, page.width);
}

// The pages (1-based) of `pages` that fit no paper of the printer.
std::vector<size_t> oversize_pages(const std::vector<PageSize>& pages, const CustomSize& largest) {
    std::vector<size_t> found;
    for (size_t i = 0; i < pages.size(); ++i)
        if (!fits_printer(pages[i], largest)) found.push_back(i + 1);
    return found;
}

// One WARNING: line for each page of `oversize` (the first kPagesNamed of
// them), saying what becomes of it.
void warn_oversize(const std::vector<size_t>& oversize, const std::vector<PageSize>& pages,
                   const std::string& what) {
    for (size_t i = 0; i < oversize.size() && i < kPagesNamed; ++i) {
        const PageSize& page = pages[oversize[i] - 1];
        warn("page " + std::to_string(oversize[i]) + " (" + millimetres(page.width) + " x " +
             millimetres(page.height) + " mm) is larger than any paper the printer takes: " + what);
    }
    if (oversize.size() > kPagesNamed)
        warn("and so are " + pages_text(oversize.size() - kPagesNamed) + " more");
}

// One WARNING: line for each page larger than the paper it goes on (the
// first kPagesNamed of them), saying what becomes of it.
void warn_larger_pages(const std::vector<PageSize>& pages, const std::vector<PageSize>& papers,
                       bool shrunk) {
    size_t found = 0;
    for (size_t i = 0; i < pages.size() && i < papers.size(); ++i) {
        if (!larger_than_paper(pages[i], papers[i])) continue;
        if (++found > kPagesNamed) continue;
        warn("page " + std::to_string(i + 1) + " (" + millimetres(pages[i].width) + " x " +
             millimetres(pages[i].height) + " mm) is larger than its paper (" + millimetres(papers[i].width) +
             " x " + millimetres(papers[i].height) + " mm): " +
             (shrunk ? "shrunk onto it" : "printed at its size and cut to it (print-scaling=none)"));
    }
    if (found > kPagesNamed) warn("and so are " + pages_text(found - kPagesNamed) + " more");
}

// The longest part of a job's title that messages quote.
constexpr size_t kTitleQuoted = 100;

// How messages name the job's document: by the title the user gave it
// (the file the scheduler hands over is its spool file, a name the user
// never saw). Control characters become spaces, so that a title cannot
// start a message line of its own, and a long title is cut at a character.
std::string document_name(const std::string& title) {
    std::string quoted;
    for (const char c : title) quoted += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
    if (quoted.size() > kTitleQuoted) {
        size_t cut = kTitleQuoted;
        while (cut > 0 && (static_cast<unsigned char>(quoted[cut]) & 0xC0) == 0x80) --cut;
        quoted = quoted.substr(0, cut) + "...";
    }
    return quoted.find_first_not_of(' ') == std::string::npos ? "the job's document" : "\"" + quoted + "\"";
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
    const std::string program = find_dravlin(DRAVLIN_FROM_FILTER);
    if (program.empty()) return fail("cannot find dravlin beside the filter or at " DRAVLIN_FROM_FILTER);
    use_dravlin(program);
    Conversion conversion;
    if (!conversion.open_input(argc == 7 ? argv[6] : "-", &error, document_name(job.title))) return fail(error);
    if (const std::string damage = conversion.input_warning(); !damage.empty()) {
        // pdftopdf writes its output whole: when it comes damaged, pdftopdf
        // failed while it wrote it, and what is left is not the job.
        if (input == FilterInput::LaidOut && argc != 7)
            return fail(damage + " (the laid-out document pdftopdf handed on is incomplete)");
        warn(damage);
    }

    // An XPS document is laid out by dravlin as the job's options say; what
    // pdftopdf laid out prints as it is.
    ConversionRequest& request = settings->request;
    request.laid_out = input == FilterInput::LaidOut;
    const JobSetup setup = set_up_job(conversion, request);
    warn_larger_pages(conversion.pages(), setup.page_papers, setup.shrinks);
    if (request.laid_out)
        warn_oversize(oversize_pages(conversion.pages(), request.largest_paper), conversion.pages(),
                      "cut to the largest paper");
    if (setup.sheets > 0)
        std::fprintf(stderr, "DEBUG: %s laid out on %zu sheets\n", conversion.input_name().c_str(), setup.sheets);
    switch (setup.failure) {
        case JobSetup::Failure::None: break;
        case JobSetup::Failure::LayoutOptions:
        case JobSetup::Failure::Files: return fail(setup.error);
        case JobSetup::Failure::NoPageChosen:
        case JobSetup::Failure::NoPageLaidOut:
            return fail("the job's page-ranges and page-set select no page of the document's " +
                        pages_text(conversion.pages().size()));
    }

    const uint64_t expected = conversion.expected_pages();
    std::fprintf(stderr, "DEBUG: %s of %s, %s\n", pages_text(conversion.pages().size()).c_str(),
                 conversion.input_name().c_str(), pages_text(expected).c_str());
    const auto on_page = [expected](uint64_t page, uint32_t copies) {
        std::fprintf(stderr, "PAGE: %llu %u\nINFO: page %llu of %llu\n", static_cast<unsigned long long>(page),
                     copies, static_cast<unsigned long long>(page), static_cast<unsigned long long>(expected));
    };
    const Conversion::Outcome outcome =
        conversion.run(program, 1, "standard output", request.stream, Verbosity::Quiet, on_page);
    switch (outcome.end) {
        case Conversion::End::Converted: return 0;
        case Conversion::End::Failed: return fail(outcome.error);
        case Conversion::End::Interrupted: break;
    }
    // The stream sent so far was ended as a whole job: a cancel is done.
    std::fprintf(stderr, "INFO: cancelled\n");
    return 0;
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

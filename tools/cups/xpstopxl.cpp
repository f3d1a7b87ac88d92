// xpstopxl: the CUPS filter from XPS documents to PJL + PCL XL.
//
//   xpstopxl job-id user title copies options [file]
//
// The job comes from `file`, or from standard input; the print stream goes
// to standard output. The job's options and the queue's PPD defaults set
// the job's settings; the conversion is xps2pxl's. Messages for the
// scheduler go to standard error: PAGE: for each page as it leaves, INFO:
// for progress, ERROR: with the reason of a failure, DEBUG: for the rest.
// SIGTERM (a cancelled job) ends dravlin and leaves nothing behind. The exit
// status is 0 only for a whole job.

#include <cups/cups.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cups_options.h"
#include "xps2pxl/conversion.h"
#include "xps2pxl/job_settings.h"

namespace dravlin::cups {
namespace {

int fail(const std::string& reason) {
    std::fprintf(stderr, "ERROR: %s\n", reason.c_str());
    return 1;
}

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

int run_filter(int argc, char** argv) {
    FilterJob job;
    job.job_id = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    job.user = argv[2];
    job.title = argv[3];
    job.copies = argv[4];
    job.options = parse_job_options(argv[5]);
    job.printer = environment("PRINTER");
    if (*environment("PPD") != '\0') job.defaults = ppd_defaults(environment("PPD"));
    std::string error;
    const auto settings = filter_settings(job, &error);
    if (!settings) return fail(error);
    for (const std::string& note : settings->notes) std::fprintf(stderr, "DEBUG: %s\n", note.c_str());

    xps2pxl::Conversion conversion;
    if (!conversion.open_input(argc == 7 ? argv[6] : "-", &error)) return fail(error);
    const std::string program = xps2pxl::find_dravlin(DRAVLIN_FROM_XPSTOPXL);
    if (program.empty()) return fail("cannot find dravlin beside xpstopxl or at " DRAVLIN_FROM_XPSTOPXL);
    const JobSettings records = xps2pxl::build_job_settings(settings->job, conversion.input_name(), conversion.pages());
    if (!conversion.make_info(records, &error)) return fail(error);

    const uint64_t expected = conversion.expected_pages();
    std::fprintf(stderr, "DEBUG: %s of %s, %s\n", xps2pxl::pages_text(conversion.pages().size()).c_str(),
                 conversion.input_name().c_str(), xps2pxl::pages_text(expected).c_str());
    const auto on_page = [expected](uint64_t page, uint32_t copies) {
        std::fprintf(stderr, "PAGE: %llu %u\nINFO: page %llu of %llu\n", static_cast<unsigned long long>(page),
                     copies, static_cast<unsigned long long>(page), static_cast<unsigned long long>(expected));
    };
    const xps2pxl::Conversion::Outcome outcome =
        conversion.run(program, 1, "standard output", xps2pxl::Verbosity::Quiet, on_page);
    switch (outcome.end) {
        case xps2pxl::Conversion::End::Converted: return 0;
        case xps2pxl::Conversion::End::Failed: return fail(outcome.error);
        case xps2pxl::Conversion::End::Interrupted: break;
    }
    std::fprintf(stderr, "INFO: cancelled\n");
    xps2pxl::end_by_signal(outcome.stop_signal);
}

}  // namespace
}  // namespace dravlin::cups

int main(int argc, char** argv) {
    if (argc < 6 || argc > 7) {
        std::fprintf(stderr, "Usage: xpstopxl job-id user title copies options [file]\n");
        return 1;
    }
    // Messages reach the scheduler one whole line at a time.
    std::setvbuf(stderr, nullptr, _IOLBF, 0);
    return dravlin::cups::run_filter(argc, argv);
}

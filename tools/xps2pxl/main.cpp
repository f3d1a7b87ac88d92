// xps2pxl: converts an XPS or PDF document into a PJL + PCL XL print stream by
// running dravlin beside it and playing the driver's peer on its pipe.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "convert/apart.h"
#include "convert/conversion.h"
#include "convert/job_setup.h"
#include "convert/output_file.h"
#include "convert/sheet_job.h"
#include "jobinfo/info_writer.h"
#include "options.h"
#include "raster/memory_budget.h"

namespace dravlin::xps2pxl {
namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

int fail(const std::string& message) {
    std::fprintf(stderr, "xps2pxl: %s\n", message.c_str());
    return kFailed;
}

int usage_error(const std::string& message) {
    std::fprintf(stderr, "xps2pxl: %s\nTry 'xps2pxl --help' for more information.\n", message.c_str());
    return kUsage;
}

// The whole of a regular file; false with errno set when it cannot be read.
bool read_regular_file(const std::string& path, std::string* bytes) {
    FileDescriptor file(open_regular_file(path));
    if (file.get() < 0) return false;
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(file.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        bytes->append(chunk, static_cast<size_t>(n));
    }
}

int dump_info(const std::string& path) {
    std::string bytes;
    if (!read_regular_file(path, &bytes)) return fail(open_failure(path, errno));
    for (const auto& [name, value] : describe_info_file(bytes)) std::printf("%s = %s\n", name.c_str(), value.c_str());
    return 0;
}

bool same_paper(const PageSettings& a, const PageSettings& b) {
    return a.dmPaperSize == b.dmPaperSize && a.width == b.width && a.height == b.height;
}

// Warns of pages larger than the raster holds; with -v tells every page's
// paper, a run of pages of the same paper on one line.
void report_papers(const std::vector<PageSettings>& pages, Verbosity verbosity) {
    if (verbosity == Verbosity::Quiet) return;
    for (size_t first = 0; first < pages.size();) {
        const PageSettings& p = pages[first];
        size_t last = first;
        while (last + 1 < pages.size() && same_paper(pages[last + 1], p)) ++last;
        const std::string range = first == last ? "page " + std::to_string(first + 1)
                                                : "pages " + std::to_string(first + 1) + "-" + std::to_string(last + 1);
        if (p.width > kMaxWidth || p.height > kMaxHeight)
            std::fprintf(stderr, "xps2pxl: warning: %s (%.1f x %.1f mm) larger than the printable %.1f x %.1f mm "
                         "will be cut off\n", range.c_str(), p.width / 10.0, p.height / 10.0, kMaxWidth / 10.0,
                         kMaxHeight / 10.0);
        if (verbosity == Verbosity::Verbose)
            std::fprintf(stderr, "xps2pxl: %s: %s %.1f x %.1f mm\n", range.c_str(),
                         paper_name(p.dmPaperSize).c_str(), p.width / 10.0, p.height / 10.0);
        first = last + 1;
    }
}

// Warns of pages larger than the paper they go on, saying what becomes of
// them.
void warn_larger_pages(const std::vector<PageSize>& pages, const std::vector<PageSize>& papers, bool fit) {
    for (size_t i = 0; i < pages.size() && i < papers.size(); ++i) {
        if (!larger_than_paper(pages[i], papers[i])) continue;
        std::fprintf(stderr, "xps2pxl: warning: page %zu (%.1f x %.1f mm) is larger than its paper (%.1f x %.1f mm): %s\n",
                     i + 1, pages[i].width / 10.0, pages[i].height / 10.0, papers[i].width / 10.0,
                     papers[i].height / 10.0, fit ? "shrunk onto it" : "cut to it (--fit shrinks it)");
    }
}

int convert(const Options& options) {
    // Where the stream goes: decided before any work is done.
    std::string output = options.output.value_or("-");
    if (!options.output && isatty(1))
        return usage_error("no output given and standard output is a terminal (use -o FILE or -o -)");

    // Everything that may wait (standard input, a FIFO as the output)
    // happens before the run takes over the stop signals, so that they end
    // xps2pxl as usual meanwhile.
    // dravlin also reads the input with MuPDF for xps2pxl.
    const std::string program = find_dravlin(DRAVLIN_FROM_XPS2PXL);
    if (program.empty()) return fail("cannot find dravlin beside xps2pxl or at " DRAVLIN_FROM_XPS2PXL);
    use_dravlin(program);
    Conversion conversion;
    std::string error;
    if (!conversion.open_input(options.input, &error)) return fail(error);
    if (const std::string damage = conversion.input_warning(); !damage.empty() && options.verbosity != Verbosity::Quiet)
        std::fprintf(stderr, "xps2pxl: warning: %s\n", damage.c_str());
    if (options.info) {
        if (!conversion.take_info(*options.info, &error)) return fail(error);
    } else {
        // The pages' papers, the sheets they go on when the job lays them
        // out anew, and the info file.
        const JobSetup setup = set_up_job(conversion, options.request);
        if (options.verbosity != Verbosity::Quiet)
            warn_larger_pages(conversion.pages(), setup.page_papers, setup.shrinks);
        if (setup.settings) report_papers(setup.settings->pages, options.verbosity);
        const uint64_t count = conversion.pages().size();
        switch (setup.failure) {
            case JobSetup::Failure::None: break;
            case JobSetup::Failure::LayoutOptions: return usage_error(setup.error);
            case JobSetup::Failure::NoPageChosen:
                return fail("--pages " + options.request.pages->text() + " selects no page of " +
                            conversion.input_name() + ", which has " + pages_text(count));
            case JobSetup::Failure::NoPageLaidOut:
                return fail("the layout options select no page of " + conversion.input_name());
            case JobSetup::Failure::Files: return fail(setup.error);
        }
    }
    Output out;
    if (!out.open(output, conversion.files_read(), &error)) return fail(error);

    const uint64_t expected = conversion.expected_pages();
    bool progress_shown = false;
    std::function<void(uint64_t, uint32_t)> progress;
    if (options.verbosity != Verbosity::Quiet && isatty(2)) {
        progress = [&](uint64_t page, uint32_t) {
            if (page > expected) return;
            std::fprintf(stderr, "\rpage %llu of %llu", static_cast<unsigned long long>(page),
                         static_cast<unsigned long long>(expected));
            progress_shown = true;
        };
    }
    const Conversion::Outcome r =
        conversion.run(program, out.fd(), out.name(), options.request.stream, options.verbosity, progress);
    if (progress_shown) std::fputc('\n', stderr);
    switch (r.end) {
        case Conversion::End::Interrupted:
            out.discard();
            std::fprintf(stderr, "xps2pxl: interrupted\n");
            end_by_signal(r.stop_signal);
        case Conversion::End::Failed:
            out.discard();
            return fail(r.error);
        case Conversion::End::Converted: break;
    }
    if (!out.commit(&error)) return fail(error);
    if (options.verbosity == Verbosity::Verbose)
        std::fprintf(stderr, "xps2pxl: wrote %llu bytes (%s) to %s\n", static_cast<unsigned long long>(r.run.bytes),
                     pages_text(r.run.pages).c_str(), out.name().c_str());
    return 0;
}

}  // namespace
}  // namespace dravlin::xps2pxl

int main(int argc, char** argv) {
    using namespace dravlin::xps2pxl;
    std::string error;
    const auto options = parse_options(argc, argv, &error);
    if (!options) return usage_error(error);
    switch (options->action) {
        case Options::Action::Help: std::fputs(usage_text().c_str(), stdout); return 0;
        case Options::Action::Version: std::printf("xps2pxl %s\n", XPS2PXL_VERSION); return 0;
        case Options::Action::DumpInfo: return dump_info(options->input);
        case Options::Action::Convert: break;
    }
    // dravlin learns the job's memory budget and the time a page may take
    // from the environment it is started with: this one. The probe of the
    // input reads the time limit from it too.
    if (options->memory) setenv("RIP_MAX_CACHE", options->memory->c_str(), 1);
    if (options->page_time_limit) setenv("DRAVLIN_PAGE_TIME_LIMIT", options->page_time_limit->c_str(), 1);
    // dravlin keeps the budget below what the control group lets it hold.
    if (options->verbosity != dravlin::Verbosity::Quiet) {
        for (const std::string& warning : dravlin::raster::job_memory_warnings(dravlin::raster::job_memory_from_environment()))
            std::fprintf(stderr, "xps2pxl: warning: %s\n", warning.c_str());
    }
    return convert(*options);
}

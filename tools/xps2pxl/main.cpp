// xps2pxl: converts an XPS document into a PJL + PCL XL print stream by
// running dravlin beside it and playing the driver's peer on its pipe.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "job_run.h"
#include "job_settings.h"
#include "jobinfo/info_writer.h"
#include "jobinfo/job_info.h"
#include "options.h"
#include "output_file.h"
#include "platform/module_path.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "xps_probe.h"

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

bool read_file(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int dump_info(const std::string& path) {
    std::string bytes;
    if (!read_file(path, &bytes)) return fail("cannot read " + path + ": " + std::strerror(errno));
    for (const auto& [name, value] : describe_info_file(bytes)) std::printf("%s = %s\n", name.c_str(), value.c_str());
    return 0;
}

// dravlin's path: beside this program.
std::string program_beside_me() {
    char16_t self[4096];
    if (platform::own_executable_path(self, 4096) == 0) return {};
    std::string path = platform::utf16_to_utf8(self);
    const size_t slash = path.find_last_of('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/dravlin";
}

// The job record fields the run needs from an existing info file; false
// when the file is too short to hold a job record.
bool read_info_job(const std::string& path, _PRINTJOB_INFO* job) {
    std::string bytes;
    if (!read_file(path, &bytes) || bytes.size() < sizeof(_PRINTJOB_INFO)) return false;
    std::memcpy(job, bytes.data(), sizeof(_PRINTJOB_INFO));
    job->szPrinterName[259] = u'\0';
    return true;
}

std::string pages_text(size_t n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); }

// The one-line reason of a failed run.
std::string failure_text(const RunResult& r, const std::u16string& printer, uint32_t job_id,
                         uint32_t page_count) {
    switch (r.end) {
        case RunEnd::NotStarted: return "cannot start dravlin: " + r.detail;
        case RunEnd::NoPipe:
            return r.exit_signal ? "dravlin was ended by signal " + std::to_string(r.exit_signal) +
                                       " (" + strsignal(r.exit_signal) + ") before it opened its pipe"
                                 : "dravlin ended, or did not open its pipe, before the job began";
        case RunEnd::TimedOut: return "dravlin sent nothing for 10 minutes and was stopped";
        default: break;
    }
    if (!printer.empty() && job_id != 0 &&
        (platform::spooler_job_status(printer.c_str(), job_id) & platform::JOB_STATUS_DELETING))
        return "the job was cancelled in the spooler (queue " + platform::utf16_to_utf8(printer) +
               ", job " + std::to_string(job_id) + ") after " + pages_text(r.pages);
    if (r.exit_signal)
        return "dravlin was ended by signal " + std::to_string(r.exit_signal) + " (" +
               strsignal(r.exit_signal) + ") after " + pages_text(r.pages) + " of " +
               std::to_string(page_count);
    if (r.bytes == 0)
        return "dravlin ended without output (it did not accept the info file, or could not render the first page)";
    return "dravlin ended without finishing the job, after " + pages_text(r.pages) + " of " +
           std::to_string(page_count);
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

int convert(const Options& options) {
    // Where the stream goes: decided before any work is done.
    std::string output = options.output.value_or("-");
    if (!options.output && isatty(1))
        return usage_error("no output given and standard output is a terminal (use -o FILE or -o -)");

    // The input, checked with MuPDF before dravlin starts.
    struct stat st{};
    if (stat(options.input.c_str(), &st) != 0) return fail("cannot read " + options.input + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return fail(options.input + " is not a file");
    if (access(options.input.c_str(), R_OK) != 0) return fail("cannot read " + options.input + ": " + std::strerror(errno));
    const XpsProbe probe = probe_xps(options.input);
    if (!probe.opened) return fail(options.input + " is not an XPS document (" + probe.error + ")");
    if (probe.bad_page)
        return fail("page " + std::to_string(probe.bad_page) + " of " + options.input + " cannot be read (" +
                    probe.error + ")");
    if (probe.pages.empty()) return fail(options.input + " has no pages");

    const std::string program = program_beside_me();
    if (program.empty() || access(program.c_str(), X_OK) != 0)
        return fail("cannot find dravlin beside xps2pxl (looked for " + program + ")");

    // From here on a stop signal is taken by the run, which cleans up.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stop_signals, sig);
    sigprocmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    const bool verbose = options.verbosity == Verbosity::Verbose;
    const bool quiet = options.verbosity == Verbosity::Quiet;
    TempFile info_file;
    std::string info_path;
    std::u16string printer;
    uint32_t job_id = 0;
    uint32_t page_count = static_cast<uint32_t>(probe.pages.size());
    if (options.info) {
        info_path = *options.info;
        _PRINTJOB_INFO job{};
        if (read_info_job(info_path, &job)) {
            printer = job.szPrinterName;
            job_id = job.dwJobID;
            if (job.dwPageCount > page_count) page_count = job.dwPageCount;
        }
    } else {
        const JobSettings settings = build_job_settings(options.job, options.input, probe.pages);
        report_papers(settings.pages, options.verbosity);
        if (!info_file.create(temp_folder(), "xps2pxl-info-"))
            return fail("cannot make the info file in " + temp_folder() + ": " + std::strerror(errno));
        info_path = info_file.path();
        if (!write_info_file(info_path, settings)) return fail("cannot write the info file " + info_path);
        printer = settings.szPrinterName;
        job_id = settings.dwJobID;
    }

    Output out;
    std::string error;
    if (!out.open(output, &error)) return fail(error);

    RunRequest request;
    request.program = program;
    request.xps_path = options.input;
    request.info_path = info_path;
    request.page_count = page_count;
    request.out_fd = out.fd();
    request.verbosity = options.verbosity;
    request.progress = !quiet && isatty(2);
    const RunResult r = run_job(request, stop_signals);

    if (r.end == RunEnd::Interrupted) {
        out.discard();
        info_file.remove();
        std::fprintf(stderr, "xps2pxl: interrupted\n");
        signal(r.stop_signal, SIG_DFL);
        sigprocmask(SIG_UNBLOCK, &stop_signals, nullptr);
        raise(r.stop_signal);
        return 128 + r.stop_signal;
    }
    if (r.end != RunEnd::Finished) {
        out.discard();
        return fail(failure_text(r, printer, job_id, page_count));
    }
    if (r.write_failed) {
        out.discard();
        return fail("cannot write " + out.name() + ": " + std::strerror(r.write_errno));
    }
    if (!out.commit(&error)) return fail(error);
    if (verbose)
        std::fprintf(stderr, "xps2pxl: wrote %llu bytes (%s rendered) to %s\n",
                     static_cast<unsigned long long>(r.bytes), pages_text(r.pages).c_str(), out.name().c_str());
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
    return convert(*options);
}

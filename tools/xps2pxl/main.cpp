// xps2pxl: converts an XPS document into a PJL + PCL XL print stream by
// running dravlin beside it and playing the driver's peer on its pipe.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <algorithm>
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

// The reason an input or info file cannot be used.
std::string open_failure(const std::string& path, int cause) {
    return cause == EINVAL ? path + " is not a regular file" : "cannot read " + path + ": " + std::strerror(cause);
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

// dravlin's path: beside this program.
std::string program_beside_me() {
    char16_t self[4096];
    if (platform::own_executable_path(self, 4096) == 0) return {};
    std::string path = platform::utf16_to_utf8(self);
    const size_t slash = path.find_last_of('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/dravlin";
}

// The job record at the start of the open info file; false when the file is
// too short to hold one.
bool read_job_record(int fd, _PRINTJOB_INFO* job) {
    size_t done = 0;
    while (done < sizeof(_PRINTJOB_INFO)) {
        const ssize_t n = pread(fd, reinterpret_cast<char*>(job) + done, sizeof(_PRINTJOB_INFO) - done,
                                static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    job->szPrinterName[std::size(job->szPrinterName) - 1] = u'\0';
    return true;
}

// Copies standard input into a private file, since the reader needs to seek.
bool spool_standard_input(FileDescriptor* file, std::string* error) {
    if (!make_private_file(temp_folder(), file)) {
        *error = "cannot make a private file in " + temp_folder() + ": " + std::strerror(errno);
        return false;
    }
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(0, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = std::string("cannot read standard input: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        if (!write_all(file->get(), chunk, static_cast<size_t>(n))) {
            *error = "cannot spool standard input to " + temp_folder() + ": " + std::strerror(errno);
            return false;
        }
    }
    return lseek(file->get(), 0, SEEK_SET) == 0;
}

std::string pages_text(uint64_t n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); }

// The pages a job's stream carries: every page record's page once per
// copy when dravlin makes the copies (collated), else once.
uint64_t expected_pages(const _PRINTJOB_INFO& job, uint32_t page_count) {
    const bool collated = job.byCollate != 0 && job.wCopies > 1;
    return uint64_t{page_count} * (collated ? job.wCopies : 1u);
}

// The one-line reason of a failed run.
std::string failure_text(const RunResult& r, const std::u16string& printer, uint32_t job_id,
                         uint64_t expected) {
    // dravlin says why it could not render a page.
    static const std::string kDravlin = "dravlin: ";
    if (!r.dravlin_said.empty() && r.dravlin_said.rfind(kDravlin, 0) == 0 &&
        r.dravlin_said.find('\n') == std::string::npos)
        return r.dravlin_said.substr(kDravlin.size());
    switch (r.end) {
        case RunEnd::NotStarted: return "cannot start dravlin: " + r.detail;
        case RunEnd::NoPipe:
            return r.exit_signal ? "dravlin was ended by signal " + std::to_string(r.exit_signal) +
                                       " (" + strsignal(r.exit_signal) + ") before it served its pipe"
                                 : "dravlin ended, or did not serve its pipe, before the job began";
        case RunEnd::Untrusted:
            return "the pipe " + r.pipe_name + " was not served by the dravlin this run started; nothing was taken from it";
        case RunEnd::TimedOut: return "dravlin sent nothing for 10 minutes and was stopped";
        default: break;
    }
    if (!printer.empty() && job_id != 0 &&
        (platform::spooler_job_status(printer.c_str(), job_id) & platform::JOB_STATUS_DELETING))
        return "the job was cancelled in the spooler (queue " + platform::utf16_to_utf8(printer) +
               ", job " + std::to_string(job_id) + ") after " + pages_text(r.pages);
    if (r.exit_signal)
        return "dravlin was ended by signal " + std::to_string(r.exit_signal) + " (" +
               strsignal(r.exit_signal) + ") after " + pages_text(r.pages) + " of " + std::to_string(expected);
    if (r.bytes == 0)
        return "dravlin ended without output (it did not accept the info file, or could not render the first page)";
    return "dravlin ended without finishing the job, after " + pages_text(r.pages) + " of " +
           std::to_string(expected);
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

    // The input, checked with MuPDF before dravlin starts. Everything that
    // may wait (standard input, a FIFO as the output) happens before the
    // stop signals are taken over, so that they end xps2pxl as usual.
    FileDescriptor input;
    std::string error;
    const bool from_stdin = options.input == "-";
    const std::string input_name = from_stdin ? "standard input" : options.input;
    if (from_stdin) {
        if (!spool_standard_input(&input, &error)) return fail(error);
    } else {
        input.reset(open_regular_file(options.input));
        if (input.get() < 0) return fail(open_failure(options.input, errno));
    }
    const std::string xps_path = inherited_path(input.get());
    const XpsProbe probe = probe_xps(xps_path);
    if (!probe.opened) return fail(input_name + " is not an XPS document (" + probe.error + ")");
    if (probe.bad_page)
        return fail("page " + std::to_string(probe.bad_page) + " of " + input_name + " cannot be used (" +
                    probe.error + ")");
    if (probe.pages.empty()) return fail(input_name + " has no pages");

    const std::string program = program_beside_me();
    if (program.empty() || access(program.c_str(), X_OK) != 0)
        return fail("cannot find dravlin beside xps2pxl (looked for " + program + ")");

    const bool verbose = options.verbosity == Verbosity::Verbose;
    const bool quiet = options.verbosity == Verbosity::Quiet;
    FileDescriptor info;
    _PRINTJOB_INFO job{};
    uint32_t page_count = static_cast<uint32_t>(probe.pages.size());
    if (options.info) {
        info.reset(open_regular_file(*options.info));
        if (info.get() < 0) return fail(open_failure(*options.info, errno));
        if (!read_job_record(info.get(), &job)) return fail(*options.info + " is too short to be an info file");
    } else {
        const JobSettings settings = build_job_settings(options.job, input_name, probe.pages);
        report_papers(settings.pages, options.verbosity);
        if (!make_private_file(temp_folder(), &info))
            return fail("cannot make the info file in " + temp_folder() + ": " + std::strerror(errno));
        const std::string bytes = info_file_bytes(settings);
        if (!write_all(info.get(), bytes.data(), bytes.size()))
            return fail("cannot write the info file in " + temp_folder() + ": " + std::strerror(errno));
        std::memcpy(&job, bytes.data(), sizeof job);
    }
    if (job.dwPageCount > page_count) page_count = job.dwPageCount;
    const uint64_t expected = expected_pages(job, page_count);

    Output out;
    if (!out.open(output, &error)) return fail(error);

    // From here on a stop signal is taken by the run, which cleans up.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stop_signals, sig);
    sigprocmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    RunRequest request;
    request.program = program;
    request.xps_path = xps_path;
    request.info_path = inherited_path(info.get());
    request.inherited_fds = {input.get(), info.get()};
    request.out_fd = out.fd();
    request.verbosity = options.verbosity;
    bool progress_shown = false;
    if (!quiet && isatty(2)) {
        request.on_page = [&](uint64_t page, uint32_t) {
            if (page > expected) return;
            std::fprintf(stderr, "\rpage %llu of %llu", static_cast<unsigned long long>(page),
                         static_cast<unsigned long long>(expected));
            progress_shown = true;
        };
    }
    const RunResult r = run_job(request, stop_signals);
    if (progress_shown) std::fputc('\n', stderr);

    if (r.end == RunEnd::Interrupted) {
        out.discard();
        std::fprintf(stderr, "xps2pxl: interrupted\n");
        signal(r.stop_signal, SIG_DFL);
        sigprocmask(SIG_UNBLOCK, &stop_signals, nullptr);
        raise(r.stop_signal);
        return 128 + r.stop_signal;
    }
    if (r.end != RunEnd::Finished) {
        out.discard();
        return fail(failure_text(r, job.szPrinterName, job.dwJobID, expected));
    }
    if (r.write_failed) {
        out.discard();
        return fail("cannot write " + out.name() + ": " + std::strerror(r.write_errno));
    }
    // The pages asked for, every copy included, must all be there.
    if (!r.stream_readable || r.pages != expected) {
        out.discard();
        return fail("the stream holds " + pages_text(r.pages) + " where " + std::to_string(expected) +
                    " were asked for (" + pages_text(page_count) + " x " +
                    std::to_string(expected / std::max<uint64_t>(page_count, 1)) + " copies)" +
                    (r.stream_readable ? "" : "; it could not be read to its end"));
    }
    if (!out.commit(&error)) return fail(error);
    if (verbose)
        std::fprintf(stderr, "xps2pxl: wrote %llu bytes (%s) to %s\n", static_cast<unsigned long long>(r.bytes),
                     pages_text(r.pages).c_str(), out.name().c_str());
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

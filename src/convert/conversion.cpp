/*
 * Takes one document from input to a checked print stream, keeping the state between steps in open
 * descriptors and a page count. The input is opened and probed first, which sets the count; a
 * sheet plan, if used, replaces it; the info file, made or taken, can then only raise it. The run
 * hands those descriptors to dravlin through run_job and compares the pages that came out with the
 * count times the collated copies. Called in another order, a later step would overwrite the count
 * an earlier one had settled.
 */
#include "convert/conversion.h"

#include <cerrno>
#include <cstring>
#include <iterator>

#include <unistd.h>

#include "platform/module_path.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "raster/page_time.h"

namespace dravlin {

namespace {

// The job record at the start of the open info file; false when the file is
// too short to hold one.
bool read_job_record(int fd, _PRINTJOB_INFO* job) {
    // Reading at explicit offsets leaves the descriptor's own position untouched, and a short read
    // simply continues at `done`. End of file before the record is full counts as failure.
    size_t done = 0;
    while (done < sizeof(_PRINTJOB_INFO)) {
        const ssize_t n = pread(fd, reinterpret_cast<char*>(job) + done, sizeof(_PRINTJOB_INFO) - done,
                                static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    // The record comes from a file that may fill the whole array, and failure_text() reads the
    // name up to its terminator, so one is forced into the last unit.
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
            *error = "cannot copy standard input to " + temp_folder() + ": " + std::strerror(errno);
            return false;
        }
    }
    // The copying left the position at the end of the file; a reader sharing this descriptor would
    // find nothing without the return to the start.
    if (lseek(file->get(), 0, SEEK_SET) != 0) {
        *error = std::string("cannot read back standard input: ") + std::strerror(errno);
        return false;
    }
    return true;
}

std::string folder_of_this_program() {
    char16_t self[4096];
    if (platform::own_executable_path(self, 4096) == 0) return {};
    const std::string path = platform::utf16_to_utf8(self);
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

// With the program in /usr/bin and `relative` as "../sbin/dravlin", this tries /usr/bin/dravlin,
// then /usr/bin/../sbin/dravlin. The first one this process may execute wins.
std::string find_dravlin(const std::string& relative) {
    const std::string folder = folder_of_this_program();
    if (folder.empty()) return {};
    for (const std::string& candidate : {folder + "/dravlin", folder + "/" + relative}) {
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

std::string pages_text(uint64_t n) { return std::to_string(n) + (n == 1 ? " page" : " pages"); }

// A descriptor for which file_id() gives nothing is left out without an error.
void Conversion::note_read(int fd) {
    if (const auto id = file_id(fd)) files_read_.push_back(*id);
}

bool Conversion::open_input(const std::string& input, std::string* error, const std::string& name) {
    if (input == "-") {
        input_name_ = name.empty() ? "standard input" : name;
        // Noted before the copying, because the private copy is a different file; probe_input()
        // notes that one, so standard input leads to two entries.
        note_read(0);
        if (!spool_standard_input(&input_, error)) return false;
    } else {
        input_name_ = name.empty() ? input : name;
        input_.reset(open_regular_file(input));
        if (input_.get() < 0) {
            *error = open_failure(input_name_, errno);
            return false;
        }
    }
    return probe_input(input_name_, error);
}

// Must follow open_input() and precede make_info() or take_info(), since it sets the page count
// outright.
bool Conversion::use_sheets(const std::vector<Sheet>& sheets, std::string* error) {
    if (!make_private_file(temp_folder(), &sheets_)) {
        *error = "cannot make the sheet plan in " + temp_folder() + ": " + std::strerror(errno);
        return false;
    }
    note_read(sheets_.get());
    const std::string text = sheet_plan_text(std::vector<SheetPlan>(sheets.begin(), sheets.end()));
    if (!write_all(sheets_.get(), text.data(), text.size())) {
        *error = "cannot write the sheet plan in " + temp_folder() + ": " + std::strerror(errno);
        return false;
    }
    // From here on the count means printed sheets, not input pages: ten pages laid out on five
    // sheets make it 5.
    page_count_ = static_cast<uint32_t>(sheets.size());
    return true;
}

bool Conversion::probe_input(const std::string& what, std::string* error) {
    note_read(input_.get());
    probe_ = probe_xps_apart(inherited_path(input_.get()), raster::page_time_limit_from_environment());
    *error = probe_failure(probe_, what);
    // An empty text is the sign that the input can be printed. On failure the page count keeps its
    // former value.
    if (!error->empty()) return false;
    page_count_ = static_cast<uint32_t>(probe_.pages.size());
    return true;
}

bool Conversion::make_info(const JobSettings& settings, std::string* error) {
    if (!make_private_file(temp_folder(), &info_)) {
        *error = "cannot make the info file in " + temp_folder() + ": " + std::strerror(errno);
        return false;
    }
    note_read(info_.get());
    const std::string bytes = info_file_bytes(settings);
    if (!write_all(info_.get(), bytes.data(), bytes.size())) {
        *error = "cannot write the info file in " + temp_folder() + ": " + std::strerror(errno);
        return false;
    }
    // The info file begins with the job record, so copying it back from the same bytes keeps job_
    // equal to what dravlin will read.
    std::memcpy(&job_, bytes.data(), sizeof job_);
    // The larger count wins: 3 input pages with a dwPageCount of 5 give 5, while a dwPageCount of
    // 2 leaves 3.
    if (job_.dwPageCount > page_count_) page_count_ = job_.dwPageCount;
    return true;
}

bool Conversion::take_info(const std::string& path, std::string* error) {
    info_.reset(open_regular_file(path));
    if (info_.get() < 0) {
        *error = open_failure(path, errno);
        return false;
    }
    note_read(info_.get());
    if (!read_job_record(info_.get(), &job_)) {
        *error = path + " is too short to be an info file";
        return false;
    }
    if (job_.dwPageCount > page_count_) page_count_ = job_.dwPageCount;
    return true;
}

// Three pages in two collated copies make 6; uncollated they stay 3, whatever wCopies says.
// Widening before the multiplication keeps a large product from wrapping at 32 bits.
uint64_t Conversion::expected_pages() const {
    const bool collated = job_.byCollate != 0 && job_.wCopies > 1;
    return uint64_t{page_count_} * (collated ? job_.wCopies : 1u);
}

// Goes from the most specific reason to the vaguest: dravlin's own message, then how the run
// ended, a cancelled job, a signal, and last how much output there was. The message is used only
// when it is a single line with the expected prefix, which is cut off.
std::string Conversion::failure_text(const RunResult& r) const {
    // dravlin says why it could not render a page.
    static const std::string kDravlin = "dravlin: ";
    if (!r.dravlin_said.empty() && r.dravlin_said.rfind(kDravlin, 0) == 0 &&
        r.dravlin_said.find('\n') == std::string::npos)
        return r.dravlin_said.substr(kDravlin.size());
    const std::string expected = std::to_string(expected_pages());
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
    // Asked before the signal and the output are looked at, so that a cancelled job is reported as
    // such and not as a crash. Without a queue name and a job number there is nothing to ask.
    const std::u16string printer = job_.szPrinterName;
    if (!printer.empty() && job_.dwJobID != 0 &&
        (platform::spooler_job_status(printer.c_str(), job_.dwJobID) & platform::JOB_STATUS_DELETING))
        return "the job was cancelled in the spooler (queue " + platform::utf16_to_utf8(printer) + ", job " +
               std::to_string(job_.dwJobID) + ") after " + pages_text(r.pages);
    if (r.exit_signal)
        return "dravlin was ended by signal " + std::to_string(r.exit_signal) + " (" + strsignal(r.exit_signal) +
               ") after " + pages_text(r.pages) + " of " + expected;
    if (r.bytes == 0)
        return "dravlin ended without output (it did not accept the info file, or could not render the first page)";
    return "dravlin ended without finishing the job, after " + pages_text(r.pages) + " of " + expected;
}

Conversion::Outcome Conversion::run(const std::string& program, int out_fd, const std::string& out_name,
                                    const StreamChoice& stream, Verbosity verbosity,
                                    std::function<void(uint64_t page, uint32_t copies)> on_page) {
    // Blocked before dravlin starts, so a stop signal arriving at any point of the run stays
    // pending instead of ending this process at once.
    const sigset_t stop_signals = stop_signal_set();
    sigprocmask(SIG_BLOCK, &stop_signals, nullptr);
    // Writing to a closed pipe then fails with EPIPE, which can be reported, instead of killing
    // the process.
    signal(SIGPIPE, SIG_IGN);

    RunRequest request;
    request.program = program;
    request.xps_path = inherited_path(input_.get());
    request.info_path = inherited_path(info_.get());
    // The paths above refer to these descriptors, so each must be listed here to be open in
    // dravlin too.
    request.inherited_fds = {input_.get(), info_.get()};
    if (sheets_.get() >= 0) {
        request.sheets_path = inherited_path(sheets_.get());
        request.inherited_fds.push_back(sheets_.get());
    }
    request.out_fd = out_fd;
    request.stream = stream;
    request.verbosity = verbosity;
    request.on_page = std::move(on_page);
    // Starts out as Failed, so the failing branches below need only fill in the text.
    Outcome outcome;
    outcome.run = run_job(request, stop_signals);
    const RunResult& r = outcome.run;
    // With 3 pages in 2 collated copies, a readable stream of 5 pages fails with "5 pages where 6
    // were asked for (3 pages x 2 copies)".
    const uint64_t expected = expected_pages();
    if (r.end == RunEnd::Interrupted) {
        outcome.end = End::Interrupted;
        outcome.stop_signal = r.stop_signal;
    } else if (r.end != RunEnd::Finished) {
        outcome.error = failure_text(r);
    } else if (r.write_failed) {
        outcome.error = "cannot write " + out_name + ": " + std::strerror(r.write_errno);
    } else if (!r.stream_readable || r.pages != expected) {
        // The pages asked for, every copy included, must all be there.
        outcome.error = "the stream holds " + pages_text(r.pages) + " where " + std::to_string(expected) +
                        " were asked for (" + pages_text(page_count_) + " x " +
                        std::to_string(expected / (page_count_ > 0 ? page_count_ : 1)) + " copies)" +
                        (r.stream_readable ? "" : "; it could not be read to its end");
    } else {
        outcome.end = End::Converted;
    }
    return outcome;
}

sigset_t stop_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
    return set;
}

void end_by_signal(int signal) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    // The default action is restored before unblocking, so a signal still pending ends the process
    // instead of reaching a handler. Raised while blocked, it would only wait.
    std::signal(signal, SIG_DFL);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    // Reached only if the signal did not end the process; the status follows the shell's
    // convention, 143 for SIGTERM (15).
    _exit(128 + signal);
}

}  // namespace dravlin

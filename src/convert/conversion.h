// One conversion of a document into a print stream, as every front end
// (xps2pxl, the CUPS filters, the printer application) makes it: the input
// opened (standard input copied into a private file first) and checked
// with MuPDF, the info file made or taken, dravlin found and run under a
// peer, and the stream's pages checked
// against the pages and copies asked for.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "convert/input_probe.h"
#include "convert/job_run.h"
#include "convert/output_file.h"
#include "convert/sheet_layout.h"
#include "jobinfo/info_writer.h"
#include "jobinfo/job_info.h"

namespace dravlin {

// dravlin's path for a program installed `relative` to dravlin's folder:
// dravlin beside the running program (as in the build folder) or, failing
// that, at `relative` from the running program's folder (as installed).
// Empty when neither exists.
std::string find_dravlin(const std::string& relative);

// "N page" or "N pages".
std::string pages_text(uint64_t n);

class Conversion {
public:
    // Opens the input ("-" is standard input) and checks it with MuPDF: an
    // XPS document with pages, all of which can be used. False, with the
    // reason in *error, when it is not. Messages call it `name` when one is
    // given, else by its path.
    bool open_input(const std::string& input, std::string* error, const std::string& name = {});

    // Prints the input's pages on `sheets` (sheet_layout.h) instead of one
    // page a sheet: the plan goes to dravlin in a private file beside the
    // info file. False, with the reason in *error, when it cannot be
    // written.
    bool use_sheets(const std::vector<Sheet>& sheets, std::string* error);

    // How the input is named in messages, what it is, and its pages' sizes.
    const std::string& input_name() const { return input_name_; }
    InputFormat input_format() const { return probe_.format; }
    const std::vector<PageSize>& pages() const { return probe_.pages; }
    // What the input, printable as it is, should be warned of (a damaged
    // file MuPDF repaired); empty when nothing.
    std::string input_warning() const { return probe_warning(probe_, input_name_); }
    // Every file the job has read or reads: the input as given (standard
    // input included), what was made of it, the info file.
    const std::vector<FileId>& files_read() const { return files_read_; }

    // The info file: a private one written from `settings`, or the existing
    // regular file `path`, as it is. False, with *error, on failure.
    bool make_info(const JobSettings& settings, std::string* error);
    bool take_info(const std::string& path, std::string* error);

    // The pages the stream must hold: every page record once, once per copy
    // when dravlin makes the copies (a collated job).
    uint64_t expected_pages() const;

    enum class End { Converted, Failed, Interrupted };
    struct Outcome {
        End end = End::Failed;
        std::string error;    // the one-line reason of a failure
        int stop_signal = 0;  // for Interrupted
        RunResult run;
    };

    // Runs `program` on the job, the stream going to `out_fd` (called
    // `out_name` in messages), made as `stream` chooses. The stop
    // signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) are taken over for the
    // run, which then ends dravlin: they stay blocked afterwards, for the
    // caller to clean up before it ends by the signal (end_by_signal).
    Outcome run(const std::string& program, int out_fd, const std::string& out_name, const StreamChoice& stream,
                Verbosity verbosity, std::function<void(uint64_t page, uint32_t copies)> on_page = {});

private:
    std::string failure_text(const RunResult& r) const;
    // Probes the input as it is now (called `what` in messages) and notes
    // it as a file the job reads; false, with *error, when it cannot be
    // printed.
    bool probe_input(const std::string& what, std::string* error);
    void note_read(int fd);

    FileDescriptor input_;
    std::string input_name_;
    XpsProbe probe_;
    FileDescriptor info_;
    FileDescriptor sheets_;  // the sheet plan, when there is one
    std::vector<FileId> files_read_;
    _PRINTJOB_INFO job_{};
    uint32_t page_count_ = 0;  // page records the job renders
};

// The stop signals of a run: SIGINT, SIGTERM, SIGHUP and SIGQUIT.
sigset_t stop_signal_set();

// Ends the process by `signal`, the stop signal that interrupted a run.
[[noreturn]] void end_by_signal(int signal);

}  // namespace dravlin

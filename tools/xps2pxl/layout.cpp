/*
 * Lays out a document by running it through one or two child processes, with private files between
 * the steps. lay_out has write_pdf_apart turn an XPS input into PDF and gives that to
 * run_pdftopdf; a PDF input goes straight to the second step. Both helpers return an empty string
 * on success and a reason otherwise, which lay_out wraps into *error. The children reach their
 * input through paths made by inherited_path from open descriptors, so no file name has to be
 * passed along.
 */
#include "layout.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "apart.h"
#include "raster/pdf_writer.h"
#include "platform/text.h"
#include "raster/xps_document.h"

extern char** environ;

namespace dravlin::xps2pxl {

namespace {

// The job options pdftopdf carries out (cups-filters 1.28), as CUPS names
// them.
constexpr const char* kLayoutOptions[] = {
    "page-ranges",   "page-set",      "number-up",  "number-up-layout", "page-border",
    "fit-to-page",   "fitplot",       "print-scaling", "crop-to-fit",   "fill",
    "natural-scaling", "orientation-requested", "landscape", "mirror", "outputorder",
    "OutputOrder",   "booklet",
};

// The PDF of the XPS document at `path` written into `out`, in a child
// process; empty when it was written, else why not.
std::string write_pdf_apart(const std::string& path, int out) {
    // The answer starts with "+" or "-", so that a failure with an empty reason still differs from
    // success.
    const ApartResult r = run_apart([&] {
        std::string reason;
        const std::u16string wide = platform::utf8_to_utf16(path);
        const auto doc = raster::XpsDocument::open(wide.c_str(), &reason);
        if (doc && raster::write_as_pdf(*doc, out, &reason)) return std::string("+");
        return "-" + reason;
    });
    if (!r.answered) return r.failure;
    if (r.answer == "+") return {};
    return r.answer.empty() ? std::string("no answer") : r.answer.substr(1);
}

// The environment pdftopdf runs in: this process's, with the PPD the
// request names (or none) and the input typed as PDF. It is not told the
// job's final type, so that it logs no pages: the stream's pages are logged
// as they leave.
std::vector<std::string> pdftopdf_environment(const LayoutRequest& request) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        // Old values are dropped before new ones are added, as a name that stood twice could be
        // read either way. FINAL_CONTENT_TYPE= needs its own test because only the start of an
        // entry is compared.
        if (entry.starts_with("PPD=") || entry.starts_with("CONTENT_TYPE=") ||
            entry.starts_with("FINAL_CONTENT_TYPE=")) {
            continue;
        }
        env.emplace_back(entry);
    }
    if (!request.ppd.empty()) env.push_back("PPD=" + request.ppd);
    env.push_back("CONTENT_TYPE=application/pdf");
    return env;
}

// The pointers lead into `texts`, which must outlive them and stay unchanged until execve has run.
// The null at the end is how execve finds where the list stops.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> p;
    for (std::string& t : texts) p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

// Runs pdftopdf on the PDF file `pdf` (an open descriptor) with its output
// into `out`; empty when it ended well, else why not.
std::string run_pdftopdf(int pdf, const LayoutRequest& request, int out) {
    const std::string program = pdftopdf_path();
    // Checked before the fork so that the message can carry errno; an execve that fails in the
    // child shows only as exit status 127.
    if (access(program.c_str(), X_OK) != 0) {
        return "cannot run " + program + " (from cups-filters): " + std::strerror(errno);
    }
    // The order is the one CUPS uses for a filter: job, user, title, copies, options, file.
    std::vector<std::string> args = {program,         request.job_id, request.user, request.title, "1",
                                     request.options, inherited_path(pdf)};
    std::vector<std::string> env = pdftopdf_environment(request);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) return std::string("cannot start pdftopdf: ") + std::strerror(errno);
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have ended before prctl took effect, and then no signal would come; a
        // changed parent pid reveals that.
        if (getppid() != parent) _exit(127);
        const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (nothing < 0 || dup2(nothing, 0) < 0 || dup2(out, 1) < 0) _exit(127);
        if (!request.show_messages && dup2(nothing, 2) < 0) _exit(127);
        // Close-on-exec is cleared in the child alone, so that the path in `args` still leads to
        // the open PDF after execve.
        if (fcntl(pdf, F_SETFD, 0) != 0) _exit(127);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) return "pdftopdf ended by signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "pdftopdf failed with exit status " + std::to_string(WEXITSTATUS(status));
    }
    return {};
}

}  // namespace

bool is_layout_option(std::string_view name) {
    for (const char* option : kLayoutOptions) {
        // Lengths are compared first, or "page" would match "page-ranges" over its four
        // characters. Passing the size also matters because a string_view need not end in a NUL.
        if (name.size() == std::strlen(option) && strncasecmp(name.data(), option, name.size()) == 0) return true;
    }
    return false;
}

std::string pdftopdf_path() {
    const char* serverbin = std::getenv("CUPS_SERVERBIN");
    // A variable that is set but empty counts as unset; otherwise the path would become
    // "/filter/pdftopdf".
    return std::string(serverbin && *serverbin ? serverbin : "/usr/lib/cups") + "/filter/pdftopdf";
}

bool lay_out(int input, InputFormat format, const LayoutRequest& request, FileDescriptor* out, std::string* error) {
    FileDescriptor pdf;
    // This only borrows a descriptor, either the caller's input or the file that `pdf` owns, so
    // `pdf` has to live until pdftopdf has ended.
    int pdf_fd = input;
    if (format == InputFormat::Xps) {
        if (!make_private_file(temp_folder(), &pdf)) {
            *error = "cannot make a private file in " + temp_folder() + ": " + std::strerror(errno);
            return false;
        }
        const std::string why = write_pdf_apart(inherited_path(input), pdf.get());
        if (!why.empty()) {
            *error = "cannot make PDF of it (" + why + ")";
            return false;
        }
        pdf_fd = pdf.get();
    } else if (format != InputFormat::Pdf) {
        *error = "it is neither an XPS document nor a PDF file";
        return false;
    }
    if (!make_private_file(temp_folder(), out)) {
        *error = "cannot make a private file in " + temp_folder() + ": " + std::strerror(errno);
        return false;
    }
    const std::string why = run_pdftopdf(pdf_fd, request, out->get());
    if (!why.empty()) {
        *error = "cannot lay out its pages (" + why + ")";
        // The file may be half written, so the caller is left without one.
        out->reset();
        return false;
    }
    // pdftopdf's standard output was a duplicate of this descriptor and shares its offset, which
    // now stands where the writing stopped.
    if (lseek(out->get(), 0, SEEK_SET) != 0) {
        *error = std::string("cannot read back its laid-out pages: ") + std::strerror(errno);
        out->reset();
        return false;
    }
    return true;
}

}  // namespace dravlin::xps2pxl

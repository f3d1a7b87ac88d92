// The run of a CUPS filter of the project's PPD, shared by xpstopxl (XPS
// documents, straight from the job) and pdftopxl (PDF as cups-filters'
// pdftopdf lays it out):
//
//   FILTER job-id user title copies options [file]
//
// The job comes from `file`, or from standard input; the print stream goes
// to standard output. The job's options and the queue's PPD set the job's
// settings; the conversion is xps2pxl's. Messages for the scheduler go to
// standard error: PAGE: for each page as it leaves, INFO: for progress,
// WARNING: for an option value the printer does not know and a page that
// does not fit, ERROR: with the reason of a failure, DEBUG: for the rest.
// SIGTERM (a cancelled job) ends dravlin and leaves nothing behind; the
// stream sent so far is ended as a whole job (the page being sent ended,
// the session, the PJL trailer), and the filter exits with 0. A failure
// mid-way ends the stream so too before the filter reports it. The exit
// status is 0 only for a whole or cancelled job; a job the printer cannot
// take as asked (a paper it has not) ends with status 1 before anything is
// written.
#pragma once

namespace dravlin::cups {

enum class FilterInput {
    // An XPS document as the job gave it: converted directly, or through
    // pdftopdf when the job asks for layout options or a page is larger
    // than any paper.
    Xps,
    // A document pdftopdf has already laid out on the job's paper.
    LaidOut,
};

// The filter's main: `name` is the program's name in its usage line.
int filter_main(int argc, char** argv, const char* name, FilterInput input);

}  // namespace dravlin::cups

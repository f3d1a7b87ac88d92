// dravlin-printer-app as IPP clients see it: a server of its own with
// file:// printers, jobs sent by ipptool, the streams read by the
// inspector and compared with xps2pxl's for the same document and
// settings.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pdf_file.h"
#include "pxlinspect/pxl_job.h"
#include "pxlinspect/pxl_reader.h"
#include "support/command_run.h"
#include "support/fixtures.h"
#include "support/picture_files.h"
#include "support/private_cups.h"
#include "support/printer_app_server.h"
#include "support/test_files.h"

namespace dravlin::test {
namespace {

// The web page test spells this name out in its paths (/laser/ and those below it), so a new name
// has to be changed there as well.
constexpr char kPrinter[] = "laser";

// How a job sent by ipptool ended.
struct JobEnd {
    std::string status;  // of the request
    std::string state;   // job-state once it ended
    std::string message;
    std::string reasons;
    // Stays -1 when ipptool displayed no count, which no expected number of pages can equal.
    int impressions = -1;  // job-impressions-completed
    std::string output;    // ipptool's
};

// An ipptool test that prints `file` as `format` with the job attributes
// `attributes` (ipptool ATTR lines) and waits for the job to end.
std::string print_test(const std::string& format, const std::string& job_name,
                       const std::vector<std::string>& attributes) {
    // The text holds two ipptool tests run in turn. ipptool fills in $uri, $user and $filename
    // itself, and the job-id expected from the first response becomes the $job-id that the second
    // asks about.
    std::string test = "{\n NAME \"Print-Job\"\n OPERATION Print-Job\n GROUP operation-attributes-tag\n"
                       " ATTR charset attributes-charset utf-8\n ATTR language attributes-natural-language en\n"
                       " ATTR uri printer-uri $uri\n ATTR name requesting-user-name $user\n"
                       " ATTR name job-name \"" + job_name + "\"\n ATTR mimeMediaType document-format " + format +
                       "\n GROUP job-attributes-tag\n ATTR integer job-priority 50\n";
    // These lines follow the job-attributes-tag group opened above, so they are sent as attributes
    // of the job and not of the operation.
    for (const std::string& a : attributes) test += " " + a + "\n";
    // The substituted status is accepted too, because some tests send values the printer leaves
    // out and still wait for the job. IPP's states above 6 are the ended ones: 7 canceled, 8
    // aborted, 9 completed. With 1200 tries a quarter of a second apart, the wait lasts about five
    // minutes at most.
    test += " FILE $filename\n STATUS successful-ok\n STATUS successful-ok-ignored-or-substituted-attributes\n EXPECT job-id\n DISPLAY job-id\n}\n"
            "{\n NAME \"Wait\"\n OPERATION Get-Job-Attributes\n GROUP operation-attributes-tag\n"
            " ATTR charset attributes-charset utf-8\n ATTR language attributes-natural-language en\n"
            " ATTR uri printer-uri $uri\n ATTR integer job-id $job-id\n STATUS successful-ok\n"
            " EXPECT job-state WITH-VALUE >6 REPEAT-NO-MATCH\n REPEAT-LIMIT 1200\n DELAY \"0,0.25\"\n"
            " DISPLAY job-state\n DISPLAY job-state-message\n DISPLAY job-state-reasons\n"
            " DISPLAY job-impressions-completed\n}\n";
    return test;
}

class PrinterApp : public ::testing::Test {
protected:
    void SetUp() override {
        // The server must be up before a printer can be added to it. A failed ASSERT in SetUp
        // keeps the test's body from running, so the tests can count on a running server and a
        // printer.
        ASSERT_TRUE(server_.start()) << read_file(server_.folder() + "/server.err");
        out_ = server_.add_file_printer(kPrinter);
        ASSERT_FALSE(out_.empty());
    }

    std::string file(const std::string& name) const { return server_.folder() + "/" + name; }

    // Writes `bytes` into the server's folder as `name`; its path.
    std::string document(const std::string& name, const std::string& bytes) const {
        write_file(file(name), bytes);
        return file(name);
    }

    JobEnd print(const std::string& path, const std::string& format, const std::string& job_name,
                 const std::vector<std::string>& attributes = {}) {
        // The job's name also names its ipptool file here and its .prn file in stream_of. Tests
        // that compare the streams of several jobs therefore number their names.
        const std::string test = file(job_name + ".test");
        write_file(test, print_test(format, job_name, attributes));
        // The exit status is not judged here, since some callers send jobs that are meant to
        // abort; they look at the JobEnd instead. The -f option gives the file that $filename
        // stands for.
        const Outcome run = server_.ipptool(kPrinter, {"-v", "-f", path, test});
        JobEnd end;
        end.output = run.out + run.err;
        end.status = displayed(end.output, "status-code");
        end.state = displayed(end.output, "job-state");
        end.message = displayed(end.output, "job-state-message");
        end.reasons = displayed(end.output, "job-state-reasons");
        const std::string impressions = displayed(end.output, "job-impressions-completed");
        // std::stoi throws on empty text, so a job without a displayed count keeps the -1.
        if (!impressions.empty()) end.impressions = std::stoi(impressions);
        return end;
    }

    // Sets printer attributes (ipptool ATTR lines) with Set-Printer-Attributes.
    void set_printer(const std::vector<std::string>& attributes) {
        std::string test = "{\n NAME \"Set\"\n OPERATION Set-Printer-Attributes\n GROUP operation-attributes-tag\n"
                           " ATTR charset attributes-charset utf-8\n ATTR language attributes-natural-language en\n"
                           " ATTR uri printer-uri $uri\n GROUP printer-attributes-tag\n";
        for (const std::string& a : attributes) test += " " + a + "\n";
        // Unlike print_test, this accepts successful-ok alone, so a value the printer ignored or
        // replaced fails at once and does not mislead a later check.
        test += " STATUS successful-ok\n}\n";
        write_file(file("set.test"), test);
        const Outcome run = server_.ipptool(kPrinter, {file("set.test")});
        ASSERT_TRUE(run.exited(0)) << run.out;
    }

    // The printer's attributes `names` once they hold `wanted`, polled for
    // at most three seconds: the printer's sides follow its duplexer within
    // a second.
    std::string printer_attributes_once(const std::string& names, const std::string& wanted) {
        std::string attributes;
        // Thirty tries a tenth of a second apart. When the value does not turn up, the last answer
        // is returned as it is, so callers have to look for the value themselves and can show what
        // they got.
        for (int i = 0; i < 30; ++i) {
            attributes = server_.printer_attributes(kPrinter, names);
            if (attributes.find(wanted) != std::string::npos) break;
            usleep(100000);
        }
        return attributes;
    }

    void install_duplexer() {
        // Without a duplexer the printer drops two-sided sides from a job and still completes it,
        // so tests that print on both sides must call this first. The wait matters as well,
        // because sides-supported changes a little after the attribute that was set.
        set_printer({"ATTR boolean duplexer-installed-default true"});
        const std::string sides = printer_attributes_once("sides-supported", "two-sided-long-edge");
        ASSERT_NE(sides.find("two-sided-long-edge"), std::string::npos) << sides;
    }

    // The stream of the job called `job_name`.
    std::string stream_of(const std::string& job_name) const { return read_file(out_ + "/" + job_name + ".prn"); }

    PrinterAppServer server_;
    // The folder the printer writes to; stream_of finds a job's output in it as the job's name
    // with .prn.
    std::string out_;
};

// The stream's pages, read by the inspector; fails the test on a fault.
std::vector<pxlinspect::Page> pages_of(const std::string& stream) {
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
    const pxlinspect::Stream read = pxlinspect::read_stream(bytes);
    // The message is evaluated only when the expectation fails, which is when there is an error to
    // take it from.
    EXPECT_FALSE(read.error) << read.error->message;
    // The last argument is false because the pixels are not wanted here: the callers look at
    // pages, images and heights.
    const pxlinspect::Job job = pxlinspect::check_job(bytes, read, false);
    EXPECT_FALSE(job.error) << job.error->message;
    return job.pages;
}

// The PCL XL part of a stream: from its stream header line on.
std::string pclxl_part(const std::string& stream) {
    // The PJL lines before this point carry the date, time and owner, which differ between runs of
    // the same document. A stream with no such header gives an empty string, so callers check for
    // that first: two empty parts would compare equal.
    const size_t at = stream.find(") HP-PCL XL");
    return at == std::string::npos ? std::string() : stream.substr(at);
}

struct FormatCase {
    const char* name;
    const char* format;
    int pages;
};

TEST_F(PrinterApp, EveryFormatItTakesPrintsAWholeStream) {
    // Sizes are in points: 595 by 842 is A4, 612 by 792 Letter.
    const std::string pdf = document("doc.pdf", pdf::document({{595, 842}, {595, 842}, {612, 792}}));
    const std::string xps = fixture(Fixture::Sample);
    const std::string jpeg = document("photo.jpg", grey_jpeg(400, 600, 100));
    const std::string png = document("photo.png", grey_png(400, 600, 100));
    const std::string pwg = document("page.pwg", grey_raster(RasterKind::Pwg, 2, 595, 842, "sgray_8", 600));
    const std::string urf = document("page.urf", grey_raster(RasterKind::Apple, 1, 612, 792, "sgray_8", 600));
    const std::map<std::string, std::string> files = {{"pdf", pdf}, {"xps", xps}, {"jpeg", jpeg},
                                                      {"png", png}, {"pwg", pwg}, {"urf", urf}};
    // The same files are sent under more than one format. As application/octet-stream the name
    // says nothing, and the server has to tell a PDF from an XPS by its bytes.
    const FormatCase cases[] = {
        {"pdf", "application/pdf", 3},
        {"xps", "application/oxps", 2},
        {"xps", "application/vnd.ms-xpsdocument", 2},
        {"xps", "application/octet-stream", 2},
        {"pdf", "application/octet-stream", 3},
        {"jpeg", "image/jpeg", 1},
        {"png", "image/png", 1},
        {"pwg", "image/pwg-raster", 2},
        {"urf", "image/urf", 1},
    };
    int n = 0;
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " as " + c.format);
        const std::string job_name = "format-" + std::to_string(++n);
        const JobEnd end = print(files.at(c.name), c.format, job_name);
        EXPECT_EQ(end.state, "completed") << end.output;
        EXPECT_EQ(end.impressions, c.pages);
        const std::vector<pxlinspect::Page> pages = pages_of(stream_of(job_name));
        ASSERT_EQ(pages.size(), static_cast<size_t>(c.pages));
        // The right number of pages is not enough: a page without an image would come out blank.
        for (const pxlinspect::Page& page : pages) EXPECT_FALSE(page.images.empty());
    }
}

// xps2pxl's stream of `document` with `args`, in the server's folder.
std::string xps2pxl_stream(const std::string& folder, const std::string& document,
                           const std::vector<std::string>& args) {
    // The output has one fixed name that the next call writes over, so the stream is read into
    // memory before returning. The caller's options go after the fixed ones.
    std::vector<std::string> argv = {XPS2PXL_BIN, "-q", document, "-o", folder + "/xps2pxl.pxl"};
    argv.insert(argv.end(), args.begin(), args.end());
    Child child(argv, folder, folder + "/xps2pxl.out", folder + "/xps2pxl.err");
    EXPECT_EQ(child.wait(), 0) << read_file(folder + "/xps2pxl.err");
    return read_file(folder + "/xps2pxl.pxl");
}

struct SettingsCase {
    const char* name;
    std::vector<std::string> attributes;  // the job's
    std::vector<std::string> options;     // xps2pxl's for the same
};

TEST_F(PrinterApp, DocumentsPrintAsXps2pxlConvertsThem) {
    install_duplexer();
    // Four pages let the range 2-3 leave out something at both ends, and the last one is Letter,
    // so the paper does not merely follow from one common page size.
    const std::string pdf = document("doc.pdf", pdf::document({{595, 842}, {595, 842}, {595, 842}, {612, 792}}));
    const std::string xps = fixture(Fixture::Sample);
    // Both columns have to say the same thing. An IPP job's copies are collated unless it asks
    // otherwise, so xps2pxl needs --collate in the second case and goes without it in the third.
    // Likewise print-quality 3 goes with --econo, and 15000 by 20000 hundredths of a millimetre
    // with 150x200mm.
    const SettingsCase cases[] = {
        {"plain", {}, {}},
        {"copies, pages, paper, sides",
         {"ATTR integer copies 2", "ATTR rangeOfInteger page-ranges 2-3", "ATTR keyword media iso_a4_210x297mm",
          "ATTR keyword sides two-sided-long-edge"},
         {"--copies", "2", "--collate", "--pages", "2-3", "--paper", "A4", "--duplex", "long"}},
        {"uncollated copies, letter, tray 3, labels, draft",
         {"ATTR integer copies 3", "ATTR keyword multiple-document-handling separate-documents-uncollated-copies",
          "ATTR collection media-col { MEMBER keyword media-size-name na_letter_8.5x11in "
          "MEMBER keyword media-source tray-3 MEMBER keyword media-type labels }",
          "ATTR enum print-quality 3"},
         {"--copies", "3", "--paper", "Letter", "--tray", "3", "--media", "labels", "--econo"}},
        {"landscape, scaled to fit", {"ATTR enum orientation-requested 4", "ATTR keyword print-scaling fit"},
         {"--layout", "orientation-requested=4", "--layout", "print-scaling=fit"}},
        {"custom size, short edge",
         {"ATTR collection media-col { MEMBER collection media-size { MEMBER integer x-dimension 15000 "
          "MEMBER integer y-dimension 20000 } }",
          "ATTR keyword sides two-sided-short-edge"},
         {"--paper", "150x200mm", "--duplex", "short"}},
    };
    int n = 0;
    // Both documents go through all the settings, and the counter runs on across them, so no two
    // jobs share a name or an output file.
    for (const auto& [doc, format] : {std::pair{pdf, "application/pdf"}, std::pair{xps, "application/oxps"}}) {
        for (const SettingsCase& c : cases) {
            SCOPED_TRACE(std::string(format) + ", " + c.name);
            const std::string job_name = "settings-" + std::to_string(++n);
            const JobEnd end = print(doc, format, job_name, c.attributes);
            ASSERT_EQ(end.state, "completed") << end.output;
            const std::string ours = stream_of(job_name);
            std::vector<std::string> options = c.options;
            options.insert(options.end(), {"--title", job_name});
            const std::string theirs = xps2pxl_stream(server_.folder(), doc, options);
            ASSERT_FALSE(pclxl_part(theirs).empty());
            // Compared inside EXPECT_TRUE because EXPECT_EQ would print both binary streams when
            // they differ.
            EXPECT_TRUE(pclxl_part(ours) == pclxl_part(theirs));
            EXPECT_NE(ours.find("@PJL SET JOBATTR=\"DOCU:" + job_name + "\"\r\n"), std::string::npos);
            EXPECT_EQ(end.impressions, static_cast<int>(pages_of(ours).size()));
        }
    }
}

// The stream of the CUPS filter xpstopxl run on `document` as the scheduler
// runs it for a queue of the project's PPD: FILTER job-id user title copies
// options file.
std::string filter_stream(const std::string& folder, const std::string& document, const std::string& title,
                          const std::string& user, const std::string& copies, const std::string& options) {
    // A CUPS filter writes its stream to standard output and its messages to standard error, so
    // the two are kept in separate files. The queue's PPD is named to it in the environment
    // variable PPD, as the scheduler does.
    Child child({XPSTOPXL_BIN, "7", user, title, copies, options, document}, folder, folder + "/filter.out",
                folder + "/filter.err", -1, {}, {"PPD=" DRAVLIN_PPD});
    EXPECT_EQ(child.wait(), 0) << read_file(folder + "/filter.err");
    return read_file(folder + "/filter.out");
}

// A stream without the PJL lines of the date and time it was made.
std::string without_clock(std::string stream) {
    for (const char* line : {"@PJL SET JOBATTR=\"DATE:", "@PJL SET JOBATTR=\"TIME:"}) {
        // Both positions are npos when the line or its end is not found, and then nothing is
        // erased. Otherwise the line goes together with its two-byte ending: from 100 with the
        // ending at 140, 42 bytes are removed, leaving no blank line that would upset the
        // comparison.
        const size_t at = stream.find(line);
        const size_t end = at == std::string::npos ? at : stream.find("\r\n", at);
        if (end != std::string::npos) stream.erase(at, end + 2 - at);
    }
    return stream;
}

// The job's owner as the stream's PJL header names it.
std::string owner_of(const std::string& stream) {
    const std::string attr = "@PJL SET JOBATTR=\"OWNR:";
    const size_t at = stream.find(attr);
    if (at == std::string::npos) return {};
    // The name runs from behind the colon to the next quotation mark. A header without an OWNR
    // line has already given an empty string, which the caller treats as a failure.
    const size_t from = at + attr.size();
    return stream.substr(from, stream.find('"', from) - from);
}

struct FrontEndCase {
    const char* name;
    std::vector<std::string> attributes;  // the IPP job's
    std::vector<std::string> options;     // xps2pxl's
    const char* copies;                   // the filter's argv[4]
    const char* filter_options;           // the filter's argv[5]
};

// The same document with the same settings is the same stream, byte for
// byte but for the date and time in its PJL header, through every front
// end of the conversion: the printer application (an IPP job), xps2pxl (its
// command line) and the CUPS filter (a job's options over the PPD's
// defaults), each job of the same title and owner. A CUPS job shrinks pages larger than
// their paper unless it says print-scaling=none, as the others cut them
// unless told: the filter's jobs say so.
TEST_F(PrinterApp, EveryFrontEndMakesTheSameStreamOfTheSameJob) {
    // The two-sided cases would lose their sides without this, and the printed stream would then
    // differ from the other two.
    install_duplexer();
    // Each case says one thing in three languages, so a change to one column needs the same change
    // in the others. The copies are the filter's own argument, yet collation has to be asked for
    // among its options, as with xps2pxl's --collate.
    const FrontEndCase cases[] = {
        {"plain", {}, {}, "1", "print-scaling=none"},
        {"collated copies, pages, paper, sides",
         {"ATTR integer copies 2", "ATTR rangeOfInteger page-ranges 2-3", "ATTR keyword media iso_a4_210x297mm",
          "ATTR keyword sides two-sided-long-edge"},
         {"--copies", "2", "--collate", "--pages", "2-3", "--paper", "A4", "--duplex", "long"},
         "2",
         "print-scaling=none Collate=True page-ranges=2-3 media=iso_a4_210x297mm sides=two-sided-long-edge"},
        {"uncollated copies, custom size, short edge, draft",
         {"ATTR integer copies 3", "ATTR keyword multiple-document-handling separate-documents-uncollated-copies",
          "ATTR collection media-col { MEMBER collection media-size { MEMBER integer x-dimension 15000 "
          "MEMBER integer y-dimension 20000 } }",
          "ATTR keyword sides two-sided-short-edge", "ATTR enum print-quality 3"},
         {"--copies", "3", "--paper", "150x200mm", "--duplex", "short", "--econo"},
         "3",
         "print-scaling=none PageSize=Custom.150x200mm sides=two-sided-short-edge EconoMode=True"},
        {"landscape, scaled to fit", {"ATTR enum orientation-requested 4", "ATTR keyword print-scaling fit"},
         {"--layout", "orientation-requested=4", "--layout", "print-scaling=fit"},
         "1",
         "orientation-requested=4 print-scaling=fit"},
    };
    int n = 0;
    for (const Fixture doc : {Fixture::Sample, Fixture::A5Pages}) {
        const std::string path = fixture(doc);
        for (const FrontEndCase& c : cases) {
            SCOPED_TRACE(path + ", " + c.name);
            const std::string job_name = "front-ends-" + std::to_string(++n);
            const JobEnd end = print(path, "application/oxps", job_name, c.attributes);
            ASSERT_EQ(end.state, "completed") << end.output;
            // The three streams are made one after another, so their clock lines may differ even
            // when all else agrees; they are taken out of all three before comparing.
            const std::string printed = without_clock(stream_of(job_name));
            // The owner is whatever user name ipptool sent for $user, which depends on who runs
            // the test. It is read back from the printed stream and given to the other two front
            // ends, so that their headers can match to the byte.
            const std::string owner = owner_of(printed);
            ASSERT_FALSE(owner.empty());
            std::vector<std::string> options = c.options;
            options.insert(options.end(), {"--title", job_name, "--owner", owner});
            const std::string converted = without_clock(xps2pxl_stream(server_.folder(), path, options));
            const std::string filtered =
                without_clock(filter_stream(server_.folder(), path, job_name, owner, c.copies, c.filter_options));
            ASSERT_FALSE(pclxl_part(converted).empty());
            // The sizes are compared on their own first, as a failure then shows two numbers,
            // while the comparison of the bytes tells only that they differ. With both streams
            // checked against xps2pxl's, the printer application's and the filter's agree with
            // each other too.
            EXPECT_EQ(printed.size(), converted.size());
            EXPECT_TRUE(printed == converted);
            EXPECT_EQ(filtered.size(), converted.size());
            EXPECT_TRUE(filtered == converted);
        }
    }
}

TEST_F(PrinterApp, ADamagedDocumentAbortsWithItsReasonAndTheNextJobPrints) {
    const std::string pdf = document("doc.pdf", pdf::document({{595, 842}}));
    // The first file starts as a PDF but has a catalog without pages. The second starts with the
    // signature of a ZIP archive, which an XPS document also is, and goes on with 200 letters that
    // are no archive.
    const std::string damaged = document("damaged.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n%%EOF\n");
    const std::string not_xps = document("not-xps.zip", std::string("PK\3\4") + std::string(200, 'x'));
    for (const std::string& bad : {damaged, not_xps}) {
        SCOPED_TRACE(bad);
        const JobEnd end = print(bad, bad == damaged ? "application/pdf" : "application/octet-stream", "bad");
        EXPECT_EQ(end.state, "aborted") << end.output;
        EXPECT_NE(end.message.find("cannot be printed"), std::string::npos) << end.message;
        // A sound job follows each bad one, since a conversion that failed must not leave the
        // printer stopped or busy.
        const JobEnd next = print(pdf, "application/pdf", "next");
        EXPECT_EQ(next.state, "completed") << next.output;
        EXPECT_EQ(pages_of(stream_of("next")).size(), 1u);
    }
}

struct RefusalCase {
    const char* name;
    std::string file;
    const char* format;
    std::vector<std::string> attributes;
    const char* said;  // in the job-state-message, or the status of a request left in part
};

TEST_F(PrinterApp, WhatItCannotPrintIsRefusedOrAbortedSayingWhy) {
    const std::string pdf = document("doc.pdf", pdf::document({{595, 842}}));
    // The cases are of two kinds, told apart by `said`. Up to the unknown bytes the document
    // itself cannot be printed and the job aborts. From the two-sided one on the document is good,
    // a single attribute is dropped, and the job completes with a status that says so.
    const RefusalCase cases[] = {
        {"1-bit raster", document("bits.pwg", grey_raster(RasterKind::Pwg, 1, 595, 842, "black_1", 600)),
         "image/pwg-raster", {}, "not of 8-bit grey pixels"},
        {"300 dpi raster", document("300.pwg", grey_raster(RasterKind::Pwg, 1, 595, 842, "sgray_8", 300)),
         "image/pwg-raster", {}, "300x300 dpi"},
        {"colour raster", document("rgb.pwg", grey_raster(RasterKind::Pwg, 1, 595, 842, "srgb_8", 600)),
         "image/pwg-raster", {}, ""},
        {"plain text", document("text.txt", "hello\n"), "text/plain", {}, "takes no text/plain"},
        {"PostScript", document("page.ps", "%!PS\nshowpage\n"), "application/octet-stream", {},
         "takes no application/postscript"},
        {"unknown bytes", document("bytes.bin", std::string(100, '\1')), "application/octet-stream", {},
         "no format the printer takes"},
        // An attribute value the printer does not take is left out of the
        // job, and the response says so (PAPPL 1.3.1 does the same with
        // ipp-attribute-fidelity).
        {"two-sided without the duplexer", pdf, "application/pdf", {"ATTR keyword sides two-sided-long-edge"},
         "successful-ok-ignored-or-substituted-attributes"},
        {"a paper it does not take", pdf, "application/pdf", {"ATTR keyword media na_ledger_11x17in"},
         "successful-ok-ignored-or-substituted-attributes"},
        {"a custom size larger than it takes", pdf, "application/pdf",
         {"ATTR collection media-col { MEMBER collection media-size { MEMBER integer x-dimension 25000 "
          "MEMBER integer y-dimension 30000 } }"},
         "successful-ok-ignored-or-substituted-attributes"},
        {"colour", pdf, "application/pdf", {"ATTR keyword print-color-mode color"},
         "successful-ok-ignored-or-substituted-attributes"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const JobEnd end = print(c.file, c.format, "refused", c.attributes);
        // The status text marks a job that printed without the refused value. Such a job must
        // still give its one page, and with DUPLEX=OFF, as this test installs no duplexer.
        if (std::string(c.said).starts_with("successful")) {
            EXPECT_NE(end.output.find("status-code = " + std::string(c.said)), std::string::npos) << end.output;
            EXPECT_EQ(end.state, "completed");
            const std::string stream = stream_of("refused");
            EXPECT_NE(stream.find("@PJL SET DUPLEX=OFF\r\n"), std::string::npos);
            EXPECT_EQ(pages_of(stream).size(), 1u);
            continue;
        }
        EXPECT_EQ(end.state, "aborted") << end.output;
        // A job of a format PAPPL takes and aborts is told why within a second.
        JobEnd told = end;
        // The reason may arrive after the state has already changed, so the job is asked again up
        // to 40 times, a tenth of a second apart. The loop is skipped when the first answer
        // already holds the words.
        for (int i = 0; i < 40 && told.message.find(c.said) == std::string::npos; ++i) {
            usleep(100000);
            // This is a new ipptool run that knows nothing of the first, so the job's number is
            // taken from the earlier output and written into the test.
            write_file(file("ask.test"), "{\n OPERATION Get-Job-Attributes\n GROUP operation-attributes-tag\n"
                                         " ATTR charset attributes-charset utf-8\n"
                                         " ATTR language attributes-natural-language en\n"
                                         " ATTR uri printer-uri $uri\n ATTR integer job-id " +
                                             displayed(end.output, "job-id") +
                                             "\n STATUS successful-ok\n DISPLAY job-state-message\n}\n");
            told.message = displayed(server_.ipptool(kPrinter, {"-v", file("ask.test")}).out, "job-state-message");
        }
        EXPECT_NE(told.message.find(c.said), std::string::npos) << told.message;
    }
    // After all the refusals the same printer must still take and finish an ordinary job.
    const JobEnd next = print(pdf, "application/pdf", "next");
    EXPECT_EQ(next.state, "completed") << next.output;
}

// The files the process `pid` holds open, by their paths.
std::vector<std::string> open_files(pid_t pid) {
    std::vector<std::string> files;
    // Linux lists a process's descriptors here as symbolic links to what they hold open. Errors
    // are dropped on purpose: a process that has already ended gives an empty list, and a
    // descriptor closed in the meantime an empty path.
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ignored;
    for (const auto& fd : std::filesystem::directory_iterator(fds, ignored))
        files.push_back(std::filesystem::read_symlink(fd.path(), ignored).string());
    return files;
}

TEST_F(PrinterApp, CancelJobStopsDravlinAtOnce) {
    // 400 pages keep the conversion busy long enough to be cancelled in the middle; a short
    // document could be finished before Cancel-Job arrives.
    const std::string pdf = document("long.pdf", pdf::document(std::vector<pdf::Page>(400, {595, 842})));
    // The lines that open all four operations below. IPP wants the charset and the language first
    // and the target after them, so the further attributes are added behind this text.
    const std::string request = " GROUP operation-attributes-tag\n ATTR charset attributes-charset utf-8\n"
                                " ATTR language attributes-natural-language en\n ATTR uri printer-uri $uri\n";
    // The second test waits until more than one page has gone out, for at most about a minute, so
    // that the cancel meets a job that is truly printing and not one still queued.
    write_file(file("long.test"),
               "{\n NAME \"Print\"\n OPERATION Print-Job\n" + request +
                   " ATTR name requesting-user-name $user\n ATTR name job-name long\n"
                   " ATTR mimeMediaType document-format application/pdf\n FILE $filename\n STATUS successful-ok\n"
                   " EXPECT job-id\n DISPLAY job-id\n}\n"
                   "{\n NAME \"Pages go out\"\n OPERATION Get-Job-Attributes\n" + request +
                   " ATTR integer job-id $job-id\n STATUS successful-ok\n"
                   " EXPECT job-impressions-completed WITH-VALUE >1 REPEAT-NO-MATCH\n REPEAT-LIMIT 600\n"
                   " DELAY \"0,0.1\"\n DISPLAY job-impressions-completed\n}\n");
    const Outcome printing = server_.ipptool(kPrinter, {"-v", "-f", pdf, file("long.test")});
    ASSERT_TRUE(printing.exited(0)) << printing.out;
    // dravlin holds none of the server's descriptors: not the printer's
    // device, nor its listening sockets.
    const std::vector<pid_t> running = server_.dravlins();
    // Exactly one must be running: none would mean that the job is already over and the checks
    // below prove nothing, and running[0] would not exist.
    ASSERT_EQ(running.size(), 1u);
    for (const std::string& path : open_files(running[0])) EXPECT_FALSE(path.starts_with(out_)) << path;
    write_file(file("cancel.test"),
               "{\n NAME \"Cancel\"\n OPERATION Cancel-Job\n" + request + " ATTR integer job-id $job\n"
                   " ATTR name requesting-user-name $user\n STATUS successful-ok\n}\n"
                   "{\n NAME \"Cancelled\"\n OPERATION Get-Job-Attributes\n" + request +
                   " ATTR integer job-id $job\n STATUS successful-ok\n"
                   " EXPECT job-state WITH-VALUE 7 REPEAT-NO-MATCH\n REPEAT-LIMIT 100\n DELAY \"0,0.1\"\n"
                   " DISPLAY job-state\n DISPLAY job-impressions-completed\n}\n");
    const Outcome run =
        server_.ipptool(kPrinter, {"-v", "-d", "job=" + displayed(printing.out, "job-id"), file("cancel.test")});
    ASSERT_TRUE(run.exited(0)) << run.out;
    EXPECT_EQ(displayed(run.out, "job-state"), "canceled");
    // Fewer impressions than the document's 400 pages show that the job was cut short and not
    // merely marked canceled after its last page.
    EXPECT_LT(std::stoi(displayed(run.out, "job-impressions-completed")), 400);
    // Asked without any waiting: by the time the job counts as canceled, its process has to be
    // gone already.
    EXPECT_TRUE(server_.dravlins().empty());
    // The printer goes on with the next job.
    const JobEnd next = print(document("doc.pdf", pdf::document({{595, 842}})), "application/pdf", "next");
    EXPECT_EQ(next.state, "completed") << next.output;
    EXPECT_TRUE(server_.dravlins().empty());
}

TEST_F(PrinterApp, ADriverlessCupsQueuePrintsCopiesRangesPaperAndSides) {
    if (!PrivateCups::possible()) GTEST_SKIP() << "a private cupsd needs root and cupsd";
    // This must come before lpadmin, which builds the queue from what the printer says of itself
    // at that moment; a duplexer installed later would not be among the queue's sides.
    install_duplexer();
    PrivateCups cups;
    ASSERT_TRUE(cups.available()) << cups.failure();
    // lpadmin builds the queue from the printer's attributes; the PPD it
    // makes lists the formats the queue sends. Under a sanitizer's load the
    // scheduler was once seen to find no way to send a PDF to such a queue
    // (the job aborted, "Unable to convert file 0 to printable format"): the
    // PPD is checked, and the queue made again, before the job goes.
    const std::string ppd = std::filesystem::path(cups.socket_path()).parent_path() / "ppd" / "everywhere.ppd";
    for (int tries = 0;; ++tries) {
        Child lpadmin({"/usr/sbin/lpadmin", "-p", "everywhere", "-v", server_.uri(kPrinter), "-m", "everywhere", "-E"},
                      server_.folder(), file("lpadmin.out"), file("lpadmin.err"));
        ASSERT_EQ(lpadmin.wait(), 0) << read_file(file("lpadmin.err"));
        if (read_file(ppd).find("application/pdf") != std::string::npos) break;
        // The counter starts at 0, so lpadmin runs up to five times with a second between; the
        // fifth PPD without PDF in it ends the test and is shown.
        ASSERT_LT(tries, 4) << "the queue's PPD lists no PDF:\n" << read_file(ppd);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    const std::string pdf = document("report.pdf", pdf::document(std::vector<pdf::Page>(4, {595, 842})));
    const int job = cups.submit("everywhere", pdf,
                                {"-t", "report", "-n", "2", "-P", "2-3", "-o", "media=A4", "-o",
                                 "sides=two-sided-long-edge"});
    ASSERT_GT(job, 0) << cups.error_log();
    // 9 is IPP's completed state. On any other end the scheduler's log and the PPD are printed, as
    // the private scheduler goes away with the test.
    ASSERT_EQ(cups.wait_job(job, 240000), 9) << cups.error_log() << "\nthe queue's PPD:\n" << read_file(ppd);
    // CUPS lays the pages out itself for the queue's imageable area
    // (pdftopdf) and sends copies, paper and sides as attributes.
    const std::string ours = stream_of("report");
    const std::vector<pxlinspect::Page> pages = pages_of(ours);
    ASSERT_EQ(pages.size(), 4u);
    // The line ending is part of what is searched for, so COPIES=2 does not match a line such as
    // COPIES=20.
    for (const std::string line : {"@PJL SET COPIES=2", "@PJL SET DUPLEX=ON", "@PJL SET BINDING=LONGEDGE",
                                   "@PJL SET JOBATTR=\"DOCU:report\""})
        EXPECT_NE(ours.find(line + std::string("\r\n")), std::string::npos) << line;
    for (const pxlinspect::Page& page : pages) EXPECT_EQ(page.raster_height(), 7168u);
}

TEST_F(PrinterApp, JobsFromManyClientsAtOnceEachPrintOnce) {
    // PAPPL 1.3.1 may start a job twice, or two jobs of a printer at once,
    // when clients submit together: each job still prints once, whole, and
    // the server stays up.
    const std::string pdf = document("doc.pdf", pdf::document({{595, 842}, {595, 842}}));
    const std::string jpeg = document("photo.jpg", grey_jpeg(300, 400, 100));
    constexpr int kClients = 6;
    constexpr int kJobs = 3;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        // The client's number is captured by value because the loop changes it while the threads
        // start. The rest is captured by reference, which holds because all threads are joined
        // before those variables go out of scope.
        clients.emplace_back([&, c] {
            for (int j = 0; j < kJobs; ++j) {
                // Pictures and PDFs alternate: client 0 sends JPEG, PDF, JPEG and client 1 PDF,
                // JPEG, PDF, so that both kinds are under way together. The page counts below rest
                // on the same sum and must change with it.
                const bool picture = (c + j) % 2 == 0;
                const std::string name = "client-" + std::to_string(c) + "-" + std::to_string(j);
                write_file(file(name + ".test"),
                           print_test(picture ? "image/jpeg" : "application/pdf", name, {}));
                // The file from print_test also waits for the job to end, so a client sends its
                // next job after the last is done, and the crowding comes from the six clients.
                // The outcome is judged after the join, from the streams and the server's job
                // list.
                server_.ipptool(kPrinter, {"-f", picture ? jpeg : pdf, file(name + ".test")});
            }
        });
    }
    for (std::thread& client : clients) client.join();
    // Signal 0 sends nothing and only asks whether the process still exists.
    ASSERT_EQ(kill(server_.pid(), 0), 0);
    for (int c = 0; c < kClients; ++c) {
        for (int j = 0; j < kJobs; ++j) {
            const std::string name = "client-" + std::to_string(c) + "-" + std::to_string(j);
            SCOPED_TRACE(name);
            EXPECT_EQ(pages_of(stream_of(name)).size(), (c + j) % 2 == 0 ? 1u : 2u);
        }
    }
    const Outcome jobs = server_.command({"jobs", "-d", kPrinter});
    // Six clients with three jobs each make 18 lines; a job that was lost or entered twice changes
    // the count.
    EXPECT_EQ(lines_starting(jobs.out, "").size(), static_cast<size_t>(kClients * kJobs)) << jobs.out;
    EXPECT_EQ(jobs.out.find("aborted"), std::string::npos) << jobs.out;
}

// An HTTP GET of `path` on the server; its status line.
std::string http_get(int port, const std::string& path) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        // Connection: close asks the server to hang up after its answer. The loop below reads
        // until then, and on a connection kept open it would go on waiting.
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
                                    "Accept-Language: en\r\n\r\n";
        (void)!write(fd, request.data(), request.size());
        char chunk[4096];
        for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) answer.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    // With no connection or no answer the result is empty, which is how the caller sees that
    // nothing replied. An answer without a line ending is returned whole.
    return answer.substr(0, answer.find("\r\n"));
}

TEST_F(PrinterApp, NoWebPageNorDeviceListBringsTheServerDown) {
    // Whether avahi-daemon runs or not: without it PAPPL 1.3.1 would browse
    // DNS-SD with no client for the page that adds a printer and the
    // device list.
    for (const char* path : {"/", "/addprinter", "/laser/", "/laser/printing", "/laser/media", "/laser/jobs",
                             "/laser/config", "/laser/delete", "/nothing-here", "/laser/?%00"}) {
        SCOPED_TRACE(path);
        // The status itself does not matter, and an error page for /nothing-here is fine. The
        // process is looked for after each path, so that a crash following an answer is pinned to
        // the page that caused it.
        EXPECT_NE(http_get(server_.port(), path), "");
        EXPECT_EQ(kill(server_.pid(), 0), 0);
    }
    server_.command({"devices"});
    EXPECT_EQ(kill(server_.pid(), 0), 0);
    const JobEnd next = print(document("doc.pdf", pdf::document({{595, 842}})), "application/pdf", "next");
    EXPECT_EQ(next.state, "completed") << next.output;
}

TEST_F(PrinterApp, RestartKeepsPrintersAndTheirDefaults) {
    set_printer({"ATTR boolean duplexer-installed-default true", "ATTR enum print-quality-default 3",
                 "ATTR keyword media-default na_letter_8.5x11in"});
    server_.stop();
    // Only the server is started again; SetUp does not run a second time and no printer is added,
    // so the printer and the defaults found below must come from what the server itself kept.
    ASSERT_TRUE(server_.start());
    const Outcome printers = server_.command({"printers"});
    EXPECT_NE(printers.out.find(kPrinter), std::string::npos) << printers.out;
    // The sides are what is waited for, because they follow the duplexer with a delay even after a
    // restart. The other defaults are read from the same answer.
    const std::string attributes = printer_attributes_once(
        "duplexer-installed-default,print-quality-default,media-default,sides-supported", "two-sided-long-edge");
    EXPECT_NE(attributes.find("duplexer-installed-default (boolean) = true"), std::string::npos) << attributes;
    // ipptool shows the enum by its name: the 3 set above comes back as draft.
    EXPECT_NE(attributes.find("print-quality-default (enum) = draft"), std::string::npos) << attributes;
    EXPECT_NE(attributes.find("media-default (keyword) = na_letter_8.5x11in"), std::string::npos) << attributes;
    EXPECT_NE(attributes.find("one-sided,two-sided-long-edge,two-sided-short-edge"), std::string::npos)
        << attributes;
}

}  // namespace
}  // namespace dravlin::test

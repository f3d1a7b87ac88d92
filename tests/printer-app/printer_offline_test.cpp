// dravlin-printer-app with a socket:// printer that does not answer: one
// that is down when the job starts, one that stops reading midway, one
// whose connection is reset midway. The printer is a loopback listener of
// the test's (support/printer_listener.h); the streams it gets are compared
// with those a file:// printer of the same server gets for the same jobs.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "pdf_file.h"
#include "support/picture_files.h"
#include "support/printer_app_server.h"
#include "support/printer_listener.h"
#include "support/test_files.h"
#include "convert/page_counter.h"

namespace dravlin::test {
namespace {

constexpr char kPrinter[] = "laser";
constexpr char kFilePrinter[] = "file";
// Pages of the document: its stream (some 10 MB) is longer than the
// kernel's socket buffers hold, so that a printer that stops reading holds
// up the writes.
constexpr int kPages = 20;

// The stream without the PJL lines of the time it was made.
std::string timeless(const std::string& stream) {
    static const std::regex clock("@PJL SET JOBATTR=\"(DATE|TIME):[^\"]*\"\r\n");
    return std::regex_replace(stream, clock, "");
}

std::string joined(const std::vector<std::string>& pieces, size_t from = 0) {
    std::string all;
    for (size_t i = from; i < pieces.size(); ++i) all += pieces[i];
    return all;
}

class PrinterOffline : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start()) << read_file(server_.folder() + "/server.err");
        ASSERT_TRUE(server_.add_printer(kPrinter, listener_.uri()));
        file_out_ = server_.add_file_printer(kFilePrinter);
        ASSERT_FALSE(file_out_.empty());
        write_file(pdf_.path, pdf::document(std::vector<pdf::Page>(kPages, {595, 842})));
        write_file(jpeg_.path, grey_jpeg(400, 600, 100));
    }

    // A document and its format.
    struct Document {
        std::string path;
        const char* format;
    };

    int submit(const std::string& job_name, const char* printer = kPrinter) { return submit(job_name, pdf_, printer); }
    int submit(const std::string& job_name, const Document& doc, const char* printer = kPrinter) {
        const int job = server_.submit(printer, doc.path, doc.format, job_name);
        EXPECT_GT(job, 0);
        return job;
    }

    std::string job(int id, const std::string& name, const char* printer = kPrinter) const {
        return displayed(server_.job_attributes(printer, id), name);
    }

    bool offline() const {
        return server_.printer_attributes(kPrinter, "printer-state-reasons").find("offline") != std::string::npos;
    }

    // The stream a printer that always answers gets for the job `job_name`
    // of `doc`, without its time.
    std::string whole_stream(const std::string& job_name, const Document* doc = nullptr) {
        const int id = submit(job_name, doc != nullptr ? *doc : pdf_, kFilePrinter);
        EXPECT_TRUE(eventually([&] { return job(id, "job-state", kFilePrinter) == "completed"; }));
        return timeless(read_file(file_out_ + "/" + job_name + ".prn"));
    }

    PrinterAppServer server_;
    PrinterListener listener_;
    std::string file_out_;
    Document pdf_{server_.folder() + "/doc.pdf", "application/pdf"};
    // Drawn by PAPPL, written by the raster callbacks.
    Document jpeg_{server_.folder() + "/photo.jpg", "image/jpeg"};
};

TEST_F(PrinterOffline, AJobWaitsForAPrinterThatIsDownAndPrintsOnceWhenItIsBack) {
    const int first = submit("first");
    ASSERT_TRUE(eventually([&] { return job(first, "job-state") == "processing" && offline(); }));
    const int second = submit("second");
    EXPECT_EQ(job(second, "job-state"), "pending");
    EXPECT_TRUE(listener_.connections().empty());
    listener_.listen(true);
    ASSERT_TRUE(eventually([&] { return job(second, "job-state") == "completed"; }))
        << job(second, "job-state-message");
    EXPECT_EQ(job(first, "job-state"), "completed");
    EXPECT_EQ(job(first, "job-impressions-completed"), std::to_string(kPages));
    EXPECT_TRUE(eventually([&] { return !offline(); }));
    // Each once, whole, in turn.
    EXPECT_TRUE(timeless(joined(listener_.connections())) == whole_stream("first") + whole_stream("second"));
}

TEST_F(PrinterOffline, APrinterThatStopsReadingIsSaidNotToAnswerAndGetsTheWholeStream) {
    listener_.listen(true);
    listener_.stall_after(300000);
    const int id = submit("stalled");
    ASSERT_TRUE(eventually([&] { return listener_.stalled() && offline(); }));
    // The printer is connected and printing: not PAPPL's wait for a device.
    EXPECT_EQ(displayed(server_.printer_attributes(kPrinter, "printer-state"), "printer-state"), "processing");
    EXPECT_EQ(job(id, "job-state"), "processing");
    listener_.go_on();
    ASSERT_TRUE(eventually([&] { return job(id, "job-state") == "completed"; })) << job(id, "job-state-message");
    EXPECT_TRUE(eventually([&] { return !offline(); }));
    EXPECT_TRUE(timeless(joined(listener_.connections())) == whole_stream("stalled"));
}

TEST_F(PrinterOffline, ALostConnectionStopsTheJobSayingWhatWentOutAndTheNextJobWaitsThenPrints) {
    listener_.listen(true);
    listener_.reset_after(1500000);
    const int cut = submit("cut");
    const int next = submit("next", jpeg_);
    ASSERT_TRUE(eventually([&] { return job(cut, "job-state") == "aborted"; })) << job(cut, "job-state");
    ASSERT_EQ(listener_.connections().size(), 1u);
    PageCounter out;
    out.feed(listener_.connections()[0]);
    ASSERT_GT(out.pages(), 0u);
    ASSERT_LT(out.pages(), static_cast<uint64_t>(kPages));
    const std::string pages = std::to_string(out.pages());
    EXPECT_NE(job(cut, "job-state-message").find("after " + pages + " pages of the job had gone out whole"),
              std::string::npos)
        << job(cut, "job-state-message");
    EXPECT_EQ(job(cut, "job-impressions-completed"), pages);
    // The next job waits for the printer, which is said not to answer.
    ASSERT_TRUE(eventually([&] { return job(next, "job-state") == "processing" && offline(); }));
    listener_.listen(true);
    ASSERT_TRUE(eventually([&] { return job(next, "job-state") == "completed"; })) << job(next, "job-state-message");
    EXPECT_TRUE(eventually([&] { return !offline(); }));
    EXPECT_EQ(job(cut, "job-state"), "aborted");
    // The cut job's stream is not sent again; the next one (a picture,
    // written by the raster callbacks) goes whole.
    EXPECT_TRUE(timeless(joined(listener_.connections(), 1)) == whole_stream("next", &jpeg_));
}

// How the printer a job waits for went away.
enum class Gone {
    FromTheStart,     // down when the job starts (PAPPL's own wait)
    DuringJobBefore,  // its connection reset during the job before (the job's wait for a new one)
    StoppedReading,   // connected, reading nothing
};

TEST_F(PrinterOffline, CancelJobOfAJobWaitingForThePrinterEndsItAtOnce) {
    for (const Gone gone : {Gone::FromTheStart, Gone::DuringJobBefore, Gone::StoppedReading}) {
        SCOPED_TRACE(static_cast<int>(gone));
        const size_t connections = listener_.connections().size();
        int cut = 0;
        if (gone == Gone::DuringJobBefore) {
            listener_.listen(true);
            listener_.reset_after(1000000);
            cut = submit("cut");
        }
        if (gone == Gone::StoppedReading) {
            listener_.listen(true);
            listener_.stall_after(300000);
        }
        const int waiting = submit("waiting");
        if (cut != 0) {
            ASSERT_TRUE(eventually([&] { return job(cut, "job-state") == "aborted"; }));
        }
        ASSERT_TRUE(eventually([&] { return job(waiting, "job-state") == "processing" && offline(); }));
        ASSERT_TRUE(server_.cancel(kPrinter, waiting));
        ASSERT_TRUE(eventually([&] { return job(waiting, "job-state") == "canceled"; }, 30));
        EXPECT_TRUE(server_.dravlins().empty());
        // The printer comes back: the next job prints.
        listener_.go_on();
        listener_.listen(true);
        const int after = submit("after");
        ASSERT_TRUE(eventually([&] { return job(after, "job-state") == "completed"; }));
        EXPECT_TRUE(eventually([&] { return !offline(); }));
        listener_.listen(false);
        // A cancelled job's stream is never sent again; only the one that
        // stopped reading got part of it.
        size_t got_waiting = 0;
        const std::vector<std::string> all = listener_.connections();
        for (size_t i = connections; i < all.size(); ++i) got_waiting += all[i].find("DOCU:waiting") != std::string::npos;
        EXPECT_EQ(got_waiting, gone == Gone::StoppedReading ? 1u : 0u);
    }
}

}  // namespace
}  // namespace dravlin::test

// xps2pxl's output against what another account can plant under its name
// in a shared folder (a link to the victim's file, a FIFO it reads, a link
// to that FIFO), against an output that names one of the job's own files,
// and against a FIFO nobody reads.

#if defined(XPS2PXL_BIN)

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/fixtures.h"
#include "support/other_account.h"
#include "support/test_files.h"

namespace dravlin {
namespace {

namespace fs = std::filesystem;
using test::Outcome;
using test::read_file;

const std::string kSample = std::string(DRAVLIN_BUILD_DIR) + "/examples/sample.xps";

class OutputTrust : public test::CommandTest {
protected:
    // Runs `script` with sh as root in a private view of /var/tmp (a fresh
    // sticky tmpfs anyone may write to); XPS2PXL and SAMPLE are set, and
    // `as_nobody CMD...` runs a command as the other account.
    Outcome in_shared_folder(const std::string& script) {
        const std::string prologue =
            "set -u; mount -t tmpfs -o size=16m,mode=1777 tmpfs /var/tmp || exit 120\n"
            "as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups \"$@\"; }\n"
            "XPS2PXL='" XPS2PXL_BIN "'; SAMPLE='" + kSample + "'\n";
        return run("/usr/bin/unshare", {"-m", "--propagation", "private", "sh", "-c", prologue + script});
    }
};

struct Plant {
    const char* name;
    const char* script;   // plants /var/tmp/report.pxl as the other account
    const char* refusal;  // what xps2pxl says
};

const Plant kPlants[] = {
    {"LinkToTheVictimsFile", "as_nobody ln -s /var/tmp/victim/secret /var/tmp/report.pxl",
     "/var/tmp/report.pxl: it is a link owned by another account"},
    {"FifoTheAttackerReads",
     "as_nobody mkfifo -m 0666 /var/tmp/report.pxl; as_nobody sh -c 'cat /var/tmp/report.pxl > /var/tmp/stolen' &\n"
     "sleep 0.2",
     "/var/tmp/report.pxl: it is a FIFO owned by another account"},
    {"LinkToAFifo",
     "as_nobody mkfifo -m 0666 /var/tmp/fifo; as_nobody ln -s /var/tmp/fifo /var/tmp/report.pxl\n"
     "as_nobody sh -c 'cat /var/tmp/fifo > /var/tmp/stolen' &\nsleep 0.2",
     "/var/tmp/report.pxl: it is a link owned by another account"},
    {"LinkToAFolderOfTheVictims", "as_nobody ln -s /var/tmp/victim /var/tmp/into",
     "/var/tmp/into/report.pxl: /var/tmp/into is a link owned by another account"},
};

void PrintTo(const Plant& p, std::ostream* os) { *os << p.name; }

class Planted : public OutputTrust, public ::testing::WithParamInterface<Plant> {};

// Whatever the other account planted, nothing is written through it: the
// victim's file keeps its bytes, the attacker's reader gets nothing, and
// xps2pxl names what it found.
TEST_P(Planted, IsRefusedAndNothingIsWritten) {
    if (!test::can_become_another_account()) GTEST_SKIP() << "needs root to act as another account";
    const Plant& p = GetParam();
    const std::string output = std::string(p.name) == "LinkToAFolderOfTheVictims" ? "/var/tmp/into/report.pxl"
                                                                                   : "/var/tmp/report.pxl";
    const Outcome r = in_shared_folder(
        "mkdir -m 0700 /var/tmp/victim; echo 'my own words' > /var/tmp/victim/secret\n" + std::string(p.script) +
        "\n\"$XPS2PXL\" \"$SAMPLE\" -o " + output + " 2>&1; echo \"status $?\"\n"
        "echo \"secret $(cat /var/tmp/victim/secret)\"; ls /var/tmp/victim | sed 's/^/victim has /'\n"
        "for f in /var/tmp/fifo /var/tmp/report.pxl; do [ -p \"$f\" ] && : > \"$f\"; done; wait; echo \"stolen $(wc -c < /var/tmp/stolen 2>/dev/null || echo 0)\"\n");
    ASSERT_TRUE(r.exited(0)) << r.out << r.err;
    EXPECT_TRUE(test::has_line(r.out, "status 1")) << r.out;
    EXPECT_NE(r.out.find(std::string("xps2pxl: cannot write ") + p.refusal), std::string::npos) << r.out;
    EXPECT_TRUE(test::has_line(r.out, "secret my own words")) << r.out;
    EXPECT_TRUE(test::has_line(r.out, "victim has secret")) << r.out;
    EXPECT_EQ(test::lines_starting(r.out, "victim has ").size(), 1u) << r.out;
    EXPECT_TRUE(test::has_line(r.out, "stolen 0")) << r.out;
}

INSTANTIATE_TEST_SUITE_P(OtherAccount, Planted, ::testing::ValuesIn(kPlants),
                         [](const auto& info) { return std::string(info.param.name); });

// The caller's own link in the shared folder is followed as before, and the
// caller's own FIFO there is written.
TEST_F(OutputTrust, TheCallersOwnEntriesInASharedFolderAreWritten) {
    if (!test::can_become_another_account()) GTEST_SKIP() << "needs root for a private /var/tmp";
    const Outcome r = in_shared_folder(
        "echo old > /var/tmp/mine; ln -s /var/tmp/mine /var/tmp/link.pxl\n"
        "\"$XPS2PXL\" \"$SAMPLE\" -o /var/tmp/link.pxl; echo \"link $?\"\n"
        "echo \"header $(grep -ac 'ENTER LANGUAGE=PCLXL' /var/tmp/mine)\"\n"
        "mkfifo /var/tmp/fifo.pxl; cat /var/tmp/fifo.pxl > /var/tmp/read & sleep 0.2\n"
        "\"$XPS2PXL\" \"$SAMPLE\" -o /var/tmp/fifo.pxl; echo \"fifo $?\"; wait\n"
        "[ \"$(wc -c < /var/tmp/read)\" = \"$(wc -c < /var/tmp/mine)\" ]; echo \"same $?\"\n");
    ASSERT_TRUE(r.exited(0)) << r.out << r.err;
    EXPECT_TRUE(test::has_line(r.out, "link 0")) << r.out << r.err;
    EXPECT_TRUE(test::has_line(r.out, "header 1")) << r.out;
    EXPECT_TRUE(test::has_line(r.out, "same 0")) << r.out;
    EXPECT_TRUE(test::has_line(r.out, "fifo 0")) << r.out << r.err;
}

// A folder of another account's below the shared folder, plain or with
// room for everyone, is no place for the output: that account may swap it,
// or a folder in it, for a link while the job runs. Nothing is made there.
TEST_F(OutputTrust, AnotherAccountsFolderBelowASharedFolderIsRefused) {
    if (!test::can_become_another_account()) GTEST_SKIP() << "needs root to act as another account";
    const Outcome r = in_shared_folder(
        "as_nobody mkdir -m 0755 /var/tmp/theirs; as_nobody mkdir -m 0777 /var/tmp/theirs/sub\n"
        "mkdir -m 0777 /var/tmp/mine; as_nobody mkdir /var/tmp/mine/theirs\n"
        "echo \"uid $(id -u nobody)\"\n"
        "for out in /var/tmp/theirs/report.pxl /var/tmp/theirs/sub/report.pxl /var/tmp/mine/theirs/report.pxl; do\n"
        "  \"$XPS2PXL\" \"$SAMPLE\" -o $out 2>&1; echo \"status $?\"; done\n"
        "find /var/tmp/theirs /var/tmp/mine -type f | sed 's/^/made /'\n");
    ASSERT_TRUE(r.exited(0)) << r.out << r.err;
    const std::vector<std::string> uid = test::lines_starting(r.out, "uid ");
    ASSERT_EQ(uid.size(), 1u) << r.out;
    struct Refusal {
        const char* output;
        const char* folder;  // the folder named
        const char* where;   // in or below the shared folder
    };
    const Refusal refusals[] = {
        {"/var/tmp/theirs/report.pxl", "/var/tmp/theirs", "in"},
        {"/var/tmp/theirs/sub/report.pxl", "/var/tmp/theirs", "in"},
        {"/var/tmp/mine/theirs/report.pxl", "/var/tmp/mine/theirs", "below"},
    };
    for (const Refusal& c : refusals) {
        EXPECT_NE(r.out.find(std::string("xps2pxl: cannot write ") + c.output + ": its folder " + c.folder +
                             " belongs to another account (" + uid[0] + ") " + c.where + " the shared folder /var/tmp"),
                  std::string::npos)
            << r.out;
    }
    EXPECT_EQ(test::lines_starting(r.out, "status 1").size(), 3u) << r.out;
    EXPECT_TRUE(test::lines_starting(r.out, "made ").empty()) << r.out;
}

// The output's folder is held from the start: a folder on its path swapped
// for a link to another folder while the job runs (by whoever may) leaves
// the stream in the folder first found, and the other folder as it was.
TEST_F(OutputTrust, AFolderSwappedWhileTheJobRunsDoesNotRedirectIt) {
    if (!test::can_become_another_account()) GTEST_SKIP() << "needs root for a private /var/tmp";
    const Outcome r = in_shared_folder(
        "mount -o remount,size=512m /var/tmp\n"
        "mkdir -m 0700 /var/tmp/victim; echo 'my own words' > /var/tmp/victim/report.pxl\n"
        "mkdir -p /var/tmp/mine/sub\n"
        "\"$XPS2PXL\" '" + test::fixture(test::Fixture::NoisePages) + "' -o /var/tmp/mine/sub/report.pxl & job=$!\n"
        "for i in $(seq 2000); do\n"
        "  ls -l /proc/$job/fd 2>/dev/null | grep -q ' /var/tmp/mine/sub$' && { echo held; break; }; sleep 0.01\n"
        "done\n"
        "mv /var/tmp/mine/sub /var/tmp/mine/moved; ln -s /var/tmp/victim /var/tmp/mine/sub\n"
        "wait $job; echo \"status $?\"\n"
        "echo \"victim $(cat /var/tmp/victim/report.pxl)\"; ls -a /var/tmp/victim | grep -c . | sed 's/^/entries /'\n"
        "echo \"moved $(grep -ac '@PJL EOJ' /var/tmp/mine/moved/report.pxl)\"\n");
    ASSERT_TRUE(r.exited(0)) << r.out << r.err;
    EXPECT_TRUE(test::has_line(r.out, "held")) << r.out;
    EXPECT_TRUE(test::has_line(r.out, "status 0")) << r.out << r.err;
    EXPECT_TRUE(test::has_line(r.out, "victim my own words")) << r.out;
    EXPECT_TRUE(test::has_line(r.out, "entries 3")) << r.out;  // ., .. and report.pxl
    EXPECT_TRUE(test::has_line(r.out, "moved 1")) << r.out;
}

// The descriptors under which xps2pxl hands the input and the info file to
// dravlin, as its -v line "starting DRAVLIN XPS INFO N" tells them.
std::vector<std::string> handed_over(const std::string& err) {
    const std::vector<std::string> lines = test::lines_starting(err, "xps2pxl: starting ");
    if (lines.empty()) return {};
    std::istringstream words(lines[0]);
    std::string skip, program, xps, info;
    words >> skip >> skip >> program >> xps >> info;
    return {xps, info};
}

// An output that names a file the job reads, by its name or through
// /dev/fd/N and /proc/self/fd/N, is refused and the file keeps its bytes.
TEST_F(OutputTrust, TheJobsOwnFilesAreNoOutput) {
    const fs::path input = root_ / "in.xps";
    fs::copy_file(kSample, input);
    const std::string before = read_file(input);
    const std::vector<std::string> fds = handed_over(xps2pxl({input, "-o", output()}).err);
    ASSERT_EQ(fds.size(), 2u);
    ASSERT_TRUE(fds[0].starts_with("/dev/fd/")) << fds[0];
    const std::string input_fd = fds[0], info_fd = fds[1];
    const std::string proc_input_fd = "/proc/self/fd/" + input_fd.substr(8);
    struct Case {
        std::vector<std::string> args;
        fs::path in;  // standard input
    };
    const Case cases[] = {
        {{input, "-o", input}, {}},
        {{input, "-o", input_fd}, {}},
        {{input, "-o", proc_input_fd}, {}},
        {{input, "-o", info_fd}, {}},
        {{"-", "-o", "/dev/stdin"}, input},
        {{"-", "-o", "/proc/self/fd/0"}, input},
        {{"-", "-o", "/dev/fd/0"}, input},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Outcome r = run(XPS2PXL_BIN, c.args, c.in);
        EXPECT_TRUE(r.exited(1)) << r.err;
        EXPECT_NE(r.err.find("it is a file the job reads"), std::string::npos) << r.err;
        EXPECT_TRUE(read_file(input) == before);
    }
}

// A FIFO nobody reads is refused after a bounded wait for a reader:
// xps2pxl neither waits in open for ever nor starts dravlin.
TEST_F(OutputTrust, AFifoNobodyReadsIsRefusedAfterABoundedWait) {
    const fs::path fifo = root_ / "nobody-reads.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    const Outcome r = run(XPS2PXL_BIN, {kSample, "-o", fifo});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(r.exited(1)) << r.err;
    EXPECT_NE(r.err.find("cannot write " + fifo.string() + ": no process came to read it within 10 s"),
              std::string::npos)
        << r.err;
    EXPECT_LT(took, std::chrono::seconds(60));
}

// A reader that comes after xps2pxl has started (mkfifo f; xps2pxl -o f &
// cat f) gets the whole stream.
TEST_F(OutputTrust, AFifoWhoseReaderComesLaterGetsTheStream) {
    const fs::path fifo = root_ / "late-reader.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        received = read_file(fifo);
    });
    const Outcome r = run(XPS2PXL_BIN, {kSample, "-o", fifo});
    reader.join();
    EXPECT_TRUE(r.exited(0)) << r.err;
    EXPECT_TRUE(received.find("@PJL EOJ") != std::string::npos) << received.size() << " bytes";
}

}  // namespace
}  // namespace dravlin

#endif  // XPS2PXL_BIN

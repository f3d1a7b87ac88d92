// The xpspeer command against a pipe served in the test process and against
// the real program.
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "peer/peer.h"
#include "platform/message_pipe.h"
#include "platform/text.h"
#include "sink/pipe_messages.h"
#include "sink/sink.h"
#include "support/other_account.h"
#include "support/program_run.h"
#include "support/sink_capture.h"
#include "support/test_files.h"

namespace dravlin {
namespace {

using test::read_file;

// Runs xpspeer with `options` and the pipe name; its exit code.
int run_xpspeer(const std::string& options, const std::string& pipe_name) {
    // std::system hands the line to a shell, so `options` may hold redirections and quoted values
    // as well as switches. The pipe name is put last, after a space, which also ends a file name
    // left open by a trailing "2>file".
    const std::string command = std::string(XPSPEER_BIN) + " --timeout 10000 " + options + " " +
                                pipe_name;
    const int status = std::system(command.c_str());
    // The result of std::system is a wait status, not an exit code. A program ended by a signal
    // gives -1, which no expected code equals.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Xpspeer, WritesTheStreamAndEndsWithZeroOnRenderJobFinish) {
    test::TempFolder scratch("xpspeer");  // for the output files
    const std::string out = scratch.file("stream.bin");
    const std::string list = scratch.file("list.txt");
    const std::string name = test::unique_pipe_name("xpspeer");
    // Listening starts before the thread does, so the name already exists when the program tries
    // to connect.
    platform::PipeListener* listener = platform::pipe_listen(platform::utf8_to_utf16(name).c_str());
    ASSERT_NE(listener, nullptr);
    int code = -1;
    // run_xpspeer blocks until the program has ended, so it needs its own thread while this one
    // serves the pipe.
    std::thread peer([&] { code = run_xpspeer("-o " + out + " --list 2>" + list, name); });
    g_hPipe = platform::pipe_accept(listener);
    ASSERT_NE(g_hPipe, nullptr);
    char first[kReplyBufferSize];
    size_t n = 0;
    EXPECT_EQ(platform::pipe_read(g_hPipe, first, sizeof(first), &n), platform::PipeRead::Message);
    EXPECT_EQ(std::string(first, n), peer::wire_text("RenderJobStart"));
    const std::string data(5000, 'd');
    EXPECT_EQ(WriteDataToPrinter("PJL", 3), 1);
    EXPECT_EQ(WriteDataToPrinter(data.data(), 5000), 1);
    // RenderJobFinish is 15 characters of two bytes each, hence 30. It is the fourth message,
    // because the 5000 bytes before it went out as two.
    EXPECT_EQ(WriteDataToPrinter(kRenderJobFinish.data(), 30), 1);
    platform::pipe_close(g_hPipe);
    // g_hPipe is a global shared with the sink; clearing it keeps a later test in this process
    // from using the closed pipe.
    g_hPipe = nullptr;
    platform::pipe_listener_close(listener);
    peer.join();
    EXPECT_EQ(code, 0);
    // The finish message is counted in the list but is not part of the stream: the file holds 3 +
    // 5000 bytes.
    EXPECT_TRUE(read_file(out) == "PJL" + data);
    EXPECT_EQ(read_file(list),
              "message 0: 3 bytes\nmessage 1: 4096 bytes\nmessage 2: 904 bytes\n"
              "message 3: 30 bytes\nfinished\n");
}

TEST(Xpspeer, RefusedByTheProgramEndsNonZero) {
    const std::string prefix = test::unique_prefix();
    test::ProgramRun run(prefix + "dravlin", {"a.xps", "a.dat", "3"});
    ASSERT_TRUE(run.started());
    const std::string out = run.folder() + "/stream.bin";
    // 72 00 65 00 is "re" in UTF-16LE, sent in place of RenderJobStart. The program's refusal is
    // stored in the output file like any other data, so only the exit code tells it from a job.
    EXPECT_EQ(run_xpspeer("--first-hex '72 00 65 00' -o " + out, prefix + "xps3pipe"), 1);
    EXPECT_EQ(read_file(out), peer::wire_text("this message is not valid"));
    EXPECT_EQ(run_xpspeer("--no-option 2>/dev/null", prefix + "xps3pipe"), 2);
}

// A pipe served by another account is refused before anything is written
// to it, and xpspeer says so.
TEST(Xpspeer, RefusesAServerOfAnotherAccount) {
    if (!test::can_become_another_account()) GTEST_SKIP() << "needs root to act as another account";
    test::TempFolder scratch("xpspeer");
    const std::string name = test::unique_pipe_name("foreign");
    // Carries one byte from the server process to the test once the name is being listened on, so
    // that xpspeer does not run too early.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // Serves the name, and reports with its exit status whether the peer
    // wrote anything (1) or not (0).
    test::AsAnotherAccount server([&] {
        platform::PipeListener* listener = platform::pipe_listen(platform::utf8_to_utf16(name).c_str());
        // 3 keeps a failed listen apart from the two answers, 0 and 1.
        if (listener == nullptr) return 3;
        (void)!write(ready[1], "r", 1);
        platform::MessagePipe* instance = platform::pipe_accept(listener);
        char buffer[64];
        size_t n = 0;
        const bool wrote = platform::pipe_read(instance, buffer, sizeof buffer, &n) == platform::PipeRead::Message;
        return wrote ? 1 : 0;
    });
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    const std::string err = scratch.file("err.txt");
    EXPECT_EQ(run_xpspeer("2>" + err, name), 1);
    EXPECT_NE(read_file(err).find("xpspeer: refused the server of " + name), std::string::npos) << read_file(err);
    EXPECT_EQ(server.wait(), 0);
}

}  // namespace
}  // namespace dravlin

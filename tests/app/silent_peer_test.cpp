// Peers of the program's own account that connect and then hold the pipe:
// one that never writes, one that writes a bad first message and never
// reads the refusal. Each is dropped within seconds and the peer that comes
// next gets its job.
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/pipe_link.h"
#include "jobinfo/info_writer.h"
#include "peer/peer.h"
#include "support/fixtures.h"
#include "support/program_run.h"

namespace dravlin {
namespace {

struct Holder {
    const char* name;
    std::optional<std::string> first;  // written, then nothing is read; nullopt: writes nothing
};

const Holder kHolders[] = {
    {"WritesNothing", std::nullopt},
    {"NeverReadsTheRefusal", peer::wire_text("HoldingThePipe")},
};

void PrintTo(const Holder& h, std::ostream* os) { *os << h.name; }

class SilentPeer : public ::testing::TestWithParam<Holder> {};

TEST_P(SilentPeer, IsDroppedAndTheNextPeerIsServed) {
    const std::string prefix = test::unique_prefix();
    test::ProgramRun run(prefix + "dravlin");
    JobSettings job;
    job.wCopies = 1;
    const PageSettings a4{9, 1, 2970, 2100, 0};
    job.pages = {a4, a4};  // the sample's two pages
    const std::string info = run.folder() + "/job.info";
    ASSERT_TRUE(write_info_file(info, job));
    ASSERT_TRUE(run.start({test::fixture(test::Fixture::Sample), info, "5"}));
    const std::string pipe_name = prefix + "xps5pipe";

    const int holder = peer::connect_pipe(pipe_name, 10000);
    ASSERT_GE(holder, 0);
    if (GetParam().first) send(holder, GetParam().first->data(), GetParam().first->size(), MSG_NOSIGNAL);
    // Let the program take the holder before the next peer queues up.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const auto start = std::chrono::steady_clock::now();
    peer::PeerOptions options;
    options.pipe_name = pipe_name;
    options.first_message = peer::wire_text("RenderJobStart");
    options.receive_timeout_ms = 60000;
    // Up to the first data message: the time the holder held the next peer.
    std::chrono::steady_clock::duration waited{};
    options.on_message = [&](size_t index, const std::string&) {
        if (index == 0) waited = std::chrono::steady_clock::now() - start;
    };
    const peer::PeerResult r = peer::run_peer(options);
    close(holder);

    EXPECT_TRUE(r.finished);
    EXPECT_GT(r.stream().size(), 0u);
    // Dropped after kFirstMessageWaitMs (and as long again for a refusal
    // nobody reads); the bound leaves room for a slow machine.
    EXPECT_LT(waited, std::chrono::seconds(40));
    RecordProperty("held_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
    EXPECT_EQ(run.wait_exit(10000), 0);
}

INSTANTIATE_TEST_SUITE_P(Holders, SilentPeer, ::testing::ValuesIn(kHolders),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dravlin

// The serving loop of the real program over the real pipe: refused first
// messages, the ten attempts, render requests, and peers of other accounts.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "jobinfo/info_writer.h"
#include "peer/peer.h"
#include "platform/message_pipe.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/other_account.h"
#include "support/program_run.h"

namespace dravlin {
namespace {

constexpr int kTimeoutMs = 10000;
// A wait for the next message may span the rendering of a page.
constexpr int kRenderTimeoutMs = 60000;

const std::string kRefusal = peer::wire_text("this message is not valid");

// The program under a prefix of its own, serving "<prefix>xps5pipe", for a
// job whose files are missing or, with `job`, for a one-page job on `xps`.
struct Served {
    std::string prefix = test::unique_prefix();
    test::ProgramRun run{prefix + "dravlin"};
    std::string pipe_name = prefix + "xps5pipe";

    Served() { run.start({run.folder() + "/missing.xps", run.folder() + "/missing.dat", "5"}); }
    Served(const std::string& xps, const JobSettings& job) {
        const std::string info = run.folder() + "/job.info";
        EXPECT_TRUE(write_info_file(info, job));
        run.start({xps, info, "5"});
    }

    peer::PeerResult connect(std::optional<std::string> first) const {
        peer::PeerOptions options;
        options.pipe_name = pipe_name;
        options.first_message = std::move(first);
        options.connect_timeout_ms = kTimeoutMs;
        options.receive_timeout_ms = kRenderTimeoutMs;
        return peer::run_peer(options);
    }
};

struct FirstMessage {
    const char* label;
    std::optional<std::string> bytes;  // nullopt: close without writing
};

std::string long_start_request() {
    std::string m = peer::wire_text("RenderJobStart");
    m.resize(8194, 'x');
    return m;
}

const std::vector<FirstMessage> kRefused = {
    {"lower_case", peer::wire_text("renderjobstart")},
    {"first_13_units", peer::wire_text("RenderJobStar")},
    {"empty", std::string()},
    {"8194_bytes", long_start_request()},
    {"closed_without_writing", std::nullopt},
};

void PrintTo(const FirstMessage& m, std::ostream* os) { *os << m.label; }

class RefusedFirstMessage : public ::testing::TestWithParam<FirstMessage> {};

TEST_P(RefusedFirstMessage, GetsTheRefusalAndANewInstanceServesTheNext) {
    Served s;
    ASSERT_TRUE(s.run.started());
    const peer::PeerResult first = s.connect(GetParam().bytes);
    ASSERT_TRUE(first.connected);
    if (GetParam().bytes) {
        // Exactly the 50 bytes, then the program's end closes.
        ASSERT_EQ(first.messages.size(), 1u);
        EXPECT_EQ(first.messages[0], kRefusal);
        EXPECT_TRUE(first.broken);
        EXPECT_FALSE(first.timed_out);
    }
    const peer::PeerResult next = s.connect(peer::wire_text("RenderJobStar"));
    ASSERT_TRUE(next.connected);
    ASSERT_EQ(next.messages.size(), 1u);
    EXPECT_EQ(next.messages[0], kRefusal);
    EXPECT_EQ(s.run.output(), "");
}

INSTANTIATE_TEST_SUITE_P(Messages, RefusedFirstMessage, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ServingLoop, EndsWithZeroAfterTenRefusedAttempts) {
    Served s;
    ASSERT_TRUE(s.run.started());
    for (int attempt = 1; attempt <= 10; ++attempt) {
        const peer::PeerResult r = s.connect(peer::wire_text("hello"));
        ASSERT_TRUE(r.connected) << "attempt " << attempt;
        ASSERT_EQ(r.messages.size(), 1u) << "attempt " << attempt;
        EXPECT_EQ(r.messages[0], kRefusal);
    }
    EXPECT_EQ(s.run.wait_exit(kTimeoutMs), 0);
    EXPECT_EQ(peer::connect_pipe(s.pipe_name, 100), -1);
    EXPECT_EQ(s.run.output(), "");
}

// After a render request the program renders and ends: the peer is not
// refused, and no further instance is created (the process ends with 0
// instead of waiting for another connection). The XPS file is missing, so
// no print data can come.
void expect_rendered_and_ended(Served& s, const peer::PeerResult& r) {
    ASSERT_TRUE(r.connected);
    for (const auto& m : r.messages) EXPECT_NE(m, kRefusal);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(s.run.wait_exit(kTimeoutMs), 0);
    EXPECT_EQ(s.run.output(), "");
}

void refuse_three_attempts(const Served& s) {
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const peer::PeerResult r = s.connect(peer::wire_text("RenderJobStar"));
        ASSERT_EQ(r.messages.size(), 1u) << "attempt " << attempt;
        EXPECT_EQ(r.messages[0], kRefusal);
    }
}

TEST(ServingLoop, StartRequestInTheFourthAttemptEndsTheLoop) {
    Served s;
    ASSERT_TRUE(s.run.started());
    refuse_three_attempts(s);
    expect_rendered_and_ended(s, s.connect(peer::wire_text("RenderJobStart")));
}

TEST(ServingLoop, StartRequestInTheFourthAttemptRendersTheJob) {
    JobSettings job;
    job.wCopies = 1;
    PageSettings a4;
    a4.byPaperIndex = 1;
    a4.dmPaperSize = 9;
    a4.width = 2100;
    a4.height = 2970;
    job.pages = {a4, a4};
    Served s(test::fixture(test::Fixture::Sample), job);
    ASSERT_TRUE(s.run.started());
    refuse_three_attempts(s);
    const peer::PeerResult r = s.connect(peer::wire_text("RenderJobStart"));
    EXPECT_TRUE(r.finished);
    EXPECT_GT(r.stream().size(), 0u);
    expect_rendered_and_ended(s, r);
}

TEST(ServingLoop, StartRequestForms) {
    const std::string start = peer::wire_text("RenderJobStart");
    const std::vector<std::string> forms = {
        start,                                       // 28 bytes
        start + std::string(2, '\0'),                // 30 bytes, with a NUL
        start + peer::wire_text(" now, please"),     // further text
        start + std::string(8192 - start.size(), 'x'),  // the whole buffer
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.size());
        Served s;
        ASSERT_TRUE(s.run.started());
        expect_rendered_and_ended(s, s.connect(form));
    }
}

// A peer under another account: the program closes its connection at once,
// writes nothing to it, and the connection costs no attempt. Runs as root
// only, since it must become another account.
TEST(ServingLoop, PeerOfAnotherAccountIsRefusedWithoutCostingAnAttempt) {
    if (!test::can_become_another_account()) GTEST_SKIP() << "needs root to act as another account";
    Served s;
    ASSERT_TRUE(s.run.started());
    // 0: the connection closed with nothing in it; 1: something came;
    // 2: no connection; 4: left waiting.
    test::AsAnotherAccount other([&] {
        const int fd = peer::connect_pipe(s.pipe_name, kTimeoutMs);
        if (fd < 0) return 2;
        const std::string first = peer::wire_text("RenderJobStart");
        send(fd, first.data(), first.size(), MSG_NOSIGNAL);
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kTimeoutMs) != 1) return 4;
        char buffer[64];
        return recv(fd, buffer, sizeof(buffer), 0) > 0 ? 1 : 0;
    });
    EXPECT_EQ(other.wait(), 0);

    // Still ten attempts left.
    for (int attempt = 1; attempt <= 10; ++attempt) {
        const peer::PeerResult r = s.connect(peer::wire_text("hello"));
        ASSERT_EQ(r.messages.size(), 1u) << "attempt " << attempt;
        EXPECT_EQ(r.messages[0], kRefusal);
    }
    EXPECT_EQ(s.run.wait_exit(kTimeoutMs), 0);
}

// Binds `name` in the abstract namespace; the socket, or -1 when the name
// is taken.
int bind_name(const std::string& name) {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr;
    const size_t len = platform::pipe_address(platform::utf8_to_utf16(name).c_str(), &addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), static_cast<socklen_t>(len)) == 0) return fd;
    close(fd);
    return -1;
}

// Refusing a foreign peer never frees the name: another account that binds
// the name as soon as its connection is closed finds it taken, and the
// driver's peer still reaches the program.
TEST(ServingLoop, RefusingAForeignPeerLeavesNoGapInTheName) {
    if (!test::can_become_another_account()) GTEST_SKIP() << "needs root to act as another account";
    Served s;
    ASSERT_TRUE(s.run.started());
    // The number of times the name could be taken (0 to 100), or 101 when no
    // connection was made.
    test::AsAnotherAccount other([&] {
        int taken = 0;
        for (int round = 0; round < 20; ++round) {
            const int fd = peer::connect_pipe(s.pipe_name, kTimeoutMs);
            if (fd < 0) return 101;
            char buffer[8];
            recv(fd, buffer, sizeof buffer, 0);  // ends when the program closes it
            close(fd);
            for (int tries = 0; tries < 5; ++tries) {
                const int squatter = bind_name(s.pipe_name);
                if (squatter >= 0) {
                    ++taken;
                    close(squatter);
                }
            }
        }
        return taken;
    });
    EXPECT_EQ(other.wait(), 0);
    const peer::PeerResult r = s.connect(peer::wire_text("hello"));
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], kRefusal);
    EXPECT_EQ(r.server.pid, s.run.pid());
}

// A listener handed over by the process that starts the program is served
// (and the program, which makes it listen, is the server its peers see);
// one bound under another name than the program's pipe name is not.
TEST(ServingLoop, ServesAListenerHandedOverForItsPipeName) {
    struct Case {
        const char* label;
        bool same_name;
    };
    for (const Case c : {Case{"its own name", true}, Case{"another name", false}}) {
        SCOPED_TRACE(c.label);
        const std::string prefix = test::unique_prefix();
        test::ProgramRun run(prefix + "dravlin");
        const std::string pipe_name = prefix + "xps5pipe";
        const std::string bound = c.same_name ? pipe_name : prefix + "xps6pipe";
        const int listener = bind_name(bound);
        ASSERT_GE(listener, 0);
        ASSERT_TRUE(run.start_with_listener({run.folder() + "/missing.xps", run.folder() + "/missing.dat", "5"},
                                            listener));
        close(listener);
        peer::PeerOptions options;
        options.pipe_name = pipe_name;
        options.first_message = peer::wire_text("hello");
        options.connect_timeout_ms = kTimeoutMs;
        options.server_pid = run.pid();
        const peer::PeerResult r = peer::run_peer(options);
        EXPECT_FALSE(r.refused_server);
        ASSERT_EQ(r.messages.size(), 1u);
        EXPECT_EQ(r.messages[0], kRefusal);
        // A handed-over socket of another name is closed, not served.
        if (!c.same_name) {
            EXPECT_EQ(peer::connect_pipe(bound, 200), -1);
        }
        EXPECT_EQ(run.output(), "");
    }
}

}  // namespace
}  // namespace dravlin

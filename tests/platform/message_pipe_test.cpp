// The message pipe against raw sockets on the peer's side.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "peer/peer.h"
#include "platform/message_pipe.h"
#include "platform/text.h"
#include "support/sink_capture.h"

namespace dravlin::platform {
namespace {

constexpr int kTimeoutMs = 10000;

// Runs `work` on a thread of its own; true when it ended within `ms`. A
// thread that is still blocked is left behind (the test process ends soon).
bool ends_within(std::function<void()> work, int ms) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ended = done->get_future();
    std::thread([work = std::move(work), done] {
        work();
        done->set_value();
    }).detach();
    return ended.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

class Pipe : public ::testing::Test {
protected:
    void SetUp() override {
        name_ = test::unique_pipe_name("pipe");
        listener_ = pipe_listen(utf8_to_utf16(name_).c_str());
        ASSERT_NE(listener_, nullptr);
    }
    void TearDown() override {
        pipe_close(pipe_);
        pipe_listener_close(listener_);
        if (client_ >= 0) close(client_);
    }
    // Connects the client end and makes it the instance.
    void connect_client() {
        client_ = peer::connect_pipe(name_, kTimeoutMs);
        ASSERT_GE(client_, 0);
        accept_client();
    }
    void accept_client() {
        pipe_ = pipe_accept(listener_);
        ASSERT_NE(pipe_, nullptr);
    }
    void client_send(const std::string& m) {
        ASSERT_EQ(send(client_, m.data(), m.size(), MSG_NOSIGNAL), static_cast<ssize_t>(m.size()));
    }
    PipeRead read(std::string& out, size_t capacity) {
        out.assign(capacity, '\0');
        size_t n = 0;
        const PipeRead r = pipe_read(pipe_, out.data(), capacity, &n);
        out.resize(n);
        return r;
    }

    std::string name_;
    PipeListener* listener_ = nullptr;
    MessagePipe* pipe_ = nullptr;
    int client_ = -1;
};

TEST_F(Pipe, EmptyMessageIsAMessageAndHangUpIsAFailure) {
    connect_client();
    client_send("");
    client_send("x");
    client_send("");
    close(client_);
    client_ = -1;
    std::string m;
    EXPECT_EQ(read(m, 64), PipeRead::Message);
    EXPECT_EQ(m, "");
    EXPECT_EQ(read(m, 64), PipeRead::Message);
    EXPECT_EQ(m, "x");
    // Sent before the hang-up: still an empty message.
    EXPECT_EQ(read(m, 64), PipeRead::Message);
    EXPECT_EQ(m, "");
    EXPECT_EQ(read(m, 64), PipeRead::Failed);
    EXPECT_EQ(read(m, 64), PipeRead::Failed);
}

TEST_F(Pipe, LongMessageIsReadInParts) {
    connect_client();
    std::string big(20000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    client_send(big);
    client_send("tail");
    std::string part, joined;
    EXPECT_EQ(read(part, 8192), PipeRead::MoreData);
    EXPECT_EQ(part.size(), 8192u);
    joined += part;
    EXPECT_EQ(read(part, 8192), PipeRead::MoreData);
    EXPECT_EQ(part.size(), 8192u);
    joined += part;
    EXPECT_EQ(read(part, 8192), PipeRead::Message);
    EXPECT_EQ(part.size(), 3616u);
    joined += part;
    EXPECT_TRUE(joined == big);
    EXPECT_EQ(read(part, 8192), PipeRead::Message);
    EXPECT_EQ(part, "tail");
    // A message of exactly the buffer's size is whole.
    client_send(std::string(8192, 'e'));
    EXPECT_EQ(read(part, 8192), PipeRead::Message);
    EXPECT_EQ(part.size(), 8192u);
}

TEST_F(Pipe, MessageBeyondWhatThePipeTakesIsRefused) {
    // Only a privileged sender can queue a message this long.
    connect_client();
    const int forced = 4 << 20;
    if (setsockopt(client_, SOL_SOCKET, SO_SNDBUFFORCE, &forced, sizeof forced) != 0) {
        GTEST_SKIP() << "cannot force a larger send buffer: " << std::strerror(errno);
    }
    client_send(std::string(600000, 'x'));
    client_send("next");
    std::string part;
    EXPECT_EQ(read(part, 8192), PipeRead::Failed);
    EXPECT_EQ(read(part, 8192), PipeRead::Message);
    EXPECT_EQ(part, "next");
}

TEST_F(Pipe, PeerThatCameBeforeTheWaitIsServed) {
    client_ = peer::connect_pipe(name_, kTimeoutMs);
    ASSERT_GE(client_, 0);
    client_send("early");
    accept_client();
    std::string m;
    EXPECT_EQ(read(m, 64), PipeRead::Message);
    EXPECT_EQ(m, "early");
}

// A second peer waits while the first is served, and is the next instance:
// the name stays with the listener all the while.
TEST_F(Pipe, SecondPeerWaitsForTheNextInstance) {
    client_ = peer::connect_pipe(name_, kTimeoutMs);
    ASSERT_GE(client_, 0);
    client_send("first");
    int second = -1;
    std::thread second_peer([&] {
        second = peer::connect_pipe(name_, kTimeoutMs);
        if (second >= 0) send(second, "second", 6, MSG_NOSIGNAL);
    });
    accept_client();
    std::string m;
    EXPECT_EQ(read(m, 64), PipeRead::Message);
    EXPECT_EQ(m, "first");
    pipe_close(pipe_);
    pipe_ = nullptr;
    accept_client();
    second_peer.join();
    ASSERT_GE(second, 0);
    EXPECT_EQ(read(m, 64), PipeRead::Message);
    EXPECT_EQ(m, "second");
    close(second);
}

TEST_F(Pipe, FlushWaitsUntilThePeerHasReadOrIsGone) {
    connect_client();
    size_t written = 0;
    ASSERT_TRUE(pipe_write(pipe_, "one", 3, &written));
    EXPECT_EQ(written, 3u);
    std::atomic<bool> flushed{false};
    std::thread flusher([&] {
        pipe_flush(pipe_);
        flushed = true;
    });
    // Unread, so the flush must still be waiting (a wrong early return is
    // seen here; a right one never makes this fail).
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(flushed);
    char buffer[16];
    EXPECT_EQ(recv(client_, buffer, sizeof(buffer), 0), 3);
    const bool ended = ends_within([&] { flusher.join(); }, kTimeoutMs);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(flushed);

    // Gone without reading: the flush ends too.
    ASSERT_TRUE(pipe_write(pipe_, "two", 3, &written));
    close(client_);
    client_ = -1;
    MessagePipe* p = pipe_;
    EXPECT_TRUE(ends_within([p] { pipe_flush(p); }, kTimeoutMs));
}

TEST_F(Pipe, WriteToAGonePeerFailsWithoutASignal) {
    connect_client();
    close(client_);
    client_ = -1;
    size_t written = 99;
    EXPECT_FALSE(pipe_write(pipe_, "lost", 4, &written));
    EXPECT_EQ(written, 0u);
}

TEST_F(Pipe, DisconnectEndsTheConnectionForThePeer) {
    connect_client();
    client_send("unread");
    pipe_disconnect(pipe_);
    char buffer[16];
    EXPECT_LE(recv(client_, buffer, sizeof(buffer), 0), 0);
}

TEST(PipeName, TakenNameCannotBeListenedTwice) {
    const std::u16string name = utf8_to_utf16(test::unique_pipe_name("twice"));
    PipeListener* first = pipe_listen(name.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pipe_listen(name.c_str()), nullptr);
    pipe_listener_close(first);
    PipeListener* again = pipe_listen(name.c_str());
    EXPECT_NE(again, nullptr);
    pipe_listener_close(again);
}

// The peer is told who serves: the process that made the socket listen.
TEST_F(Pipe, PeerSeesThisProcessAsTheServer) {
    connect_client();
    peer::ServerIdentity server;
    ASSERT_TRUE(peer::server_identity(client_, &server));
    EXPECT_EQ(server.pid, getpid());
    EXPECT_EQ(server.uid, getuid());
    EXPECT_TRUE(peer::server_trusted(server, std::nullopt));
    EXPECT_TRUE(peer::server_trusted(server, getpid()));
    EXPECT_FALSE(peer::server_trusted(server, getpid() + 1));
}

// Gone is told apart from a refusal: a failed write or read to a peer that
// closed marks it gone; a peer that only refuses does not.
TEST_F(Pipe, PeerGoneIsKnownAfterTheFirstFailedWrite) {
    connect_client();
    size_t written = 0;
    ASSERT_TRUE(pipe_write(pipe_, "one", 3, &written));
    EXPECT_FALSE(pipe_peer_gone(pipe_));
    close(client_);
    client_ = -1;
    std::string m;
    EXPECT_EQ(read(m, 64), PipeRead::Failed);
    EXPECT_TRUE(pipe_peer_gone(pipe_));
    EXPECT_FALSE(pipe_write(pipe_, "two", 3, &written));
    EXPECT_TRUE(pipe_peer_gone(pipe_));
}

}  // namespace
}  // namespace dravlin::platform

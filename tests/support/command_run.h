// The project's commands run as child processes by end-to-end tests: a
// child with its standard output and error in files and TMPDIR set, and a
// scratch folder for a conversion with xps2pxl that checks that nothing is
// left behind.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dravlin::test {

// The names in a folder.
std::vector<std::string> entries(const std::filesystem::path& folder);

// True when a socket is bound under the abstract name `name`.
bool pipe_listed(const std::string& name);

// The child processes of `pid`.
std::vector<pid_t> children_of(pid_t pid);

// Lines of `text` that start with `start`, and whether it has `wanted` as a line.
std::vector<std::string> lines_starting(const std::string& text, const std::string& start);
bool has_line(const std::string& text, const std::string& wanted);

// A process started with its stdout and stderr in files and TMPDIR set.
class Child {
public:
    static constexpr int kRunLimitMs = 240000;

    // Standard output goes to `out`, or to `out_fd` when that is not -1;
    // standard input comes from `in`, /dev/null when empty. `env` entries
    // ("NAME=value") are added to the environment.
    Child(const std::vector<std::string>& args, const std::filesystem::path& tmpdir,
          const std::filesystem::path& out, const std::filesystem::path& err, int out_fd = -1,
          const std::filesystem::path& in = {}, const std::vector<std::string>& env = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t pid() const { return pid_; }

    // The wait status, or nullopt (after killing it) when it ran too long.
    std::optional<int> wait(int timeout_ms = kRunLimitMs);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

struct Outcome {
    int status = -1;  // wait status
    std::string out;  // standard output
    std::string err;  // standard error
    bool exited(int code) const;
};

// A scratch folder with tmp/ (the program's TMPDIR) and out/ (for OUTPUT).
class CommandTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path tmp() const { return root_ / "tmp"; }
    std::filesystem::path out_dir() const { return root_ / "out"; }
    std::filesystem::path output() const { return out_dir() / "job.pxl"; }

    Outcome run(const std::string& program, std::vector<std::string> args,
                const std::filesystem::path& in = {});

    // xps2pxl -v with `args`; checks that it left no temporary file and no pipe.
    Outcome xps2pxl(std::vector<std::string> args, const std::filesystem::path& in = {});
    void expect_nothing_left(const Outcome& r);

    // pxlinspect --text --summary on `file`: the stream must pass.
    std::string inspect(const std::filesystem::path& file);

    std::filesystem::path root_;
};

}  // namespace dravlin::test

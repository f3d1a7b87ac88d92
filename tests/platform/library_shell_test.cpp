// Run-time loading of a library, and the clean-up script started by /bin/sh.
#include "platform/library.h"
#include "platform/shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/text.h"

namespace dravlin::platform {
namespace {

TEST(Library, LoadsALibraryAndFindsItsFunctions) {
    std::string path = std::string(DRAVLIN_BUILD_DIR) + "/tests/platform/libtiny_library.so";
    void* library = library_load(utf8_to_utf16(path).c_str());
    ASSERT_NE(library, nullptr);
    auto answer = reinterpret_cast<int (*)()>(library_symbol(library, "dravlin_tiny_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(library_symbol(library, "no_such_function"), nullptr);
    library_free(library);

    EXPECT_EQ(library_load(u"/nonexistent/kelvo.so"), nullptr);
    EXPECT_EQ(library_symbol(nullptr, "dravlin_tiny_answer"), nullptr);
}

TEST(Shell, RunsTheScriptWithItsPathAndLeavesNoChild) {
    char folder[] = "/tmp/dravlin-shell-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // A name a shell would misread if it were ever put in a command string.
    std::string script = std::string(folder) + "/delete it; $(x).sh";
    std::string marker = std::string(folder) + "/marker";
    std::ofstream(script) << "echo \"$0\" > '" << marker << ".tmp' && mv '" << marker << ".tmp' '" << marker
                          << "'\n";
    struct sigaction before {};
    sigaction(SIGCHLD, nullptr, &before);

    ASSERT_TRUE(shell_run_script(utf8_to_utf16(script).c_str()));

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(std::filesystem::exists(marker));
    std::string said;
    std::getline(std::ifstream(marker), said);
    EXPECT_EQ(said, script);

    // The script's process is not this process's child, and SIGCHLD is as it was.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    struct sigaction after {};
    sigaction(SIGCHLD, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace dravlin::platform

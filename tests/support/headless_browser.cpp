/*
 * Runs Chromium once per request as a child process and collects what it leaves behind. Both
 * screenshot() and dom() add their own switches and go through run(), which starts the program in
 * a temporary profile, waits for it, stores its standard error and returns its standard output on
 * exit code 0.
 */
#include "support/headless_browser.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include "support/command_run.h"
#include "support/test_files.h"

namespace dravlin::test {

namespace {

// Passed to wait() in place of the longer default of Child.
constexpr int kRunLimitMs = 60000;

// The first executable match in PATH order; an empty entry means the current folder.
std::string on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

}  // namespace

std::string HeadlessBrowser::find() {
    // A choice that cannot be found gives an empty result, with no fallback to the names below.
    if (const char* chosen = std::getenv("DRAVLIN_CHROMIUM"); chosen && *chosen)
        return access(chosen, X_OK) == 0 ? chosen : on_path(chosen);
    for (const char* name : {"chromium", "chromium-browser"})
        if (std::string found = on_path(name); !found.empty()) return found;
    return {};
}

bool HeadlessBrowser::screenshot(const std::string& url, const std::string& png, int width, int height) {
    // Even an empty output counts as success; nullopt alone means failure.
    return run(url, {"--window-size=" + std::to_string(width) + "," + std::to_string(height), "--screenshot=" + png})
        .has_value();
}

std::optional<std::string> HeadlessBrowser::dom(const std::string& url) { return run(url, {"--dump-dom"}); }

std::optional<std::string> HeadlessBrowser::run(const std::string& url, const std::vector<std::string>& extra) {
    // Nothing of the user's: a new profile and home, and no connection of
    // the browser's own (updates, sync, metrics) beside the page's.
    TempFolder profile("chromium");
    std::vector<std::string> args = {program_,
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile.file("profile")};
    // Chromium refuses to start as root inside its sandbox.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(url);
    // Declared after the profile folder, so the child is destroyed before the folder it writes to.
    Child browser(args, profile.path(), profile.file("out"), profile.file("err"), -1, {},
                  {"HOME=" + profile.path()});
    const std::optional<int> status = browser.wait(kRunLimitMs);
    // Read before the status is judged, so error() also describes a successful run.
    error_ = read_file(profile.file("err"));
    // No status means the time ran out; a browser ended by a signal fails WIFEXITED.
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
        if (!status) error_ += "\n(stopped after " + std::to_string(kRunLimitMs / 1000) + " s)";
        return std::nullopt;
    }
    return read_file(profile.file("out"));
}

}  // namespace dravlin::test

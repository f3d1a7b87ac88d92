// A real browser for tests of the web pages: Chromium headless, each run in
// a fresh empty profile, giving a page's screenshot or its DOM once loaded.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dravlin::test {

class HeadlessBrowser {
public:
    // The browser to use: the program named by DRAVLIN_CHROMIUM, else
    // chromium (or chromium-browser) on PATH; empty when there is none.
    static std::string find();

    explicit HeadlessBrowser(std::string program) : program_(std::move(program)) {}

    // Saves the page at `url`, drawn in a window of `width` × `height`, as
    // the PNG `png`; false when the browser failed (error() says why).
    bool screenshot(const std::string& url, const std::string& png, int width = 1280, int height = 1024);
    // The page's DOM as HTML once loaded (its scripts run); nullopt when the
    // browser failed.
    std::optional<std::string> dom(const std::string& url);

    // The browser's standard error of the last run.
    const std::string& error() const { return error_; }

private:
    // Runs the browser on `url` with the arguments `extra` besides its
    // usual ones; its standard output, or nullopt.
    std::optional<std::string> run(const std::string& url, const std::vector<std::string>& extra);

    std::string program_;
    std::string error_;
};

}  // namespace dravlin::test

/*
 * Sets up a folder for the program, runs it there on one job against a test peer, and compares the
 * rasters a test gets. A JobFolder is made first and passed to run_job, which writes the job's
 * files into it, starts the program, plays the peer and only then waits for the exit. Problems in
 * the setup are recorded as GoogleTest failures without throwing, so the caller goes on and may
 * see a JobRun still at its defaults.
 */
#include "support/job_run.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace dravlin::test {

namespace fs = std::filesystem;

JobFolder::JobFolder(Kelvo kelvo, bool delete_script) : program_("dravlin") {
    // EXPECT and not ASSERT, here and below: ASSERT returns from the function, which a constructor
    // does not allow.
    EXPECT_FALSE(program_.folder().empty()) << "no folder for the program";
    if (kelvo != Kelvo::None) {
        const char* variant = kelvo == Kelvo::Full ? "kelvo_full" : "kelvo_nograyn";
        const fs::path lib = fs::path(DRAVLIN_BUILD_DIR) / "tests" / "render" / variant / "kelvo.so";
        EXPECT_TRUE(fs::exists(lib)) << lib;
        std::error_code ec;
        fs::copy_file(lib, path("kelvo.so"), ec);
        EXPECT_FALSE(ec) << "cannot copy " << lib << ": " << ec.message();
    }
    if (delete_script) {
        std::ofstream script(path("delete.sh"));
        // $0 is the script's own path, so the marker lands beside it whatever the working
        // directory is.
        script << "touch \"$(dirname \"$0\")/deleted.marker\"\n";
    }
}

std::string JobFolder::path(const std::string& name) const { return program_.folder() + "/" + name; }

// Polls every 10 ms and looks once more after the last sleep: with 25 ms it checks at about 0, 10,
// 20 and 30. It sees that the file exists, not that its writer has finished.
bool JobFolder::wait_for(const std::string& name, int ms) const {
    for (int waited = 0; waited < ms; waited += 10) {
        if (fs::exists(path(name))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fs::exists(path(name));
}

JobRun run_job(JobFolder& folder, const std::string& xps, const JobSettings& job, peer::PeerOptions options,
               const std::vector<std::string>& env,
               const std::string& sheet_plan) {
    JobRun run;
    const std::string info = folder.path("job.info");
    EXPECT_TRUE(write_info_file(info, job));
    // The same number goes to the program as an argument and into the peer's pipe name, so both
    // meet on one pipe: 7 gives "xps7pipe".
    const std::string number = std::to_string(unique_pipe_number());
    std::vector<std::string> args = {xps, info, number};
    if (!sheet_plan.empty()) {
        args.push_back(folder.path("job.sheets"));
        write_file(args.back(), sheet_plan);
    }
    // Returning here keeps the peer from being played for a program that never started.
    if (!folder.program().start(args, env)) {
        ADD_FAILURE() << "cannot start the program in " << folder.path("");
        return run;
    }
    options.pipe_name = "xps" + number + "pipe";
    options.first_message = peer::wire_text("RenderJobStart");
    run.peer = peer::run_peer(options);
    // The 60 seconds begin once the peer is done, not at the program's start.
    const std::optional<int> code = folder.program().wait_exit(60000);
    run.exited = folder.program().ended();
    run.exit_code = code.value_or(-1);
    return run;
}

PageSettings table_page(uint8_t index, int16_t dmPaperSize, int32_t width, int32_t height) {
    PageSettings p;
    p.byPaperIndex = index;
    p.dmPaperSize = dmPaperSize;
    p.width = width;
    p.height = height;
    return p;
}
// Sizes are in tenths of a millimetre: A4 is 210 x 297 mm, letter 215.9 x 279.4 mm. The second
// arguments, 9 and 1, are the Windows paper codes of the two.
PageSettings a4_page() { return table_page(1, 9, 2100, 2970); }
PageSettings letter_page() { return table_page(4, 1, 2159, 2794); }

std::string raster_mismatch(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int width) {
    if (got.size() != want.size()) {
        return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
    }
    size_t count = 0, first = 0;
    int worst = 0;
    // The index is turned into a position through width, one byte to a pixel: 250 in rows of 100
    // is x 50, y 2. Differences are taken as int, as bytes could not hold negative ones.
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] == want[i]) continue;
        if (count++ == 0) first = i;
        worst = std::max(worst, std::abs(int{got[i]} - int{want[i]}));
    }
    if (count == 0) return {};
    return std::to_string(count) + " pixels differ, first at x " + std::to_string(first % width) + " y " +
           std::to_string(first / width) + " (" + std::to_string(got[first]) + " instead of " +
           std::to_string(want[first]) + "), largest difference " + std::to_string(worst);
}

}  // namespace dravlin::test

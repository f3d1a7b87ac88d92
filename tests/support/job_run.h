// Running the real program on one job: a ProgramRun folder holding the
// program and, on request, a test kelvo.so and a delete.sh beside it; the
// info file written by the info writer; the program started with its three
// arguments and the project's peer played on its pipe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jobinfo/info_writer.h"
#include "peer/peer.h"
#include "support/fixtures.h"
#include "support/program_run.h"
#include "support/test_files.h"

namespace dravlin::test {

// Which test build of the colour library goes beside the program.
enum class Kelvo { None, Full, NoGrayAdjustmentN };

class JobFolder {
public:
    // `delete_script`: a delete.sh that leaves "deleted.marker" in the folder.
    explicit JobFolder(Kelvo kelvo = Kelvo::None, bool delete_script = false);

    std::string path(const std::string& name) const;
    // Waits up to `ms` for a file to appear.
    bool wait_for(const std::string& name, int ms) const;
    ProgramRun& program() { return program_; }

private:
    ProgramRun program_;
};

struct JobRun {
    peer::PeerResult peer;
    bool exited = false;  // the program ended within the time limit
    int exit_code = -1;   // -1 unless it exited
};

// Writes the info file, starts the program in `folder` on `xps`, plays the
// peer (`options`' pipe name and first message are set here) and waits up to
// 60 s for the program's end. `env` entries ("NAME=value") are added to the
// program's environment. A `sheet_plan` text is written beside the info
// file and given as the fourth argument. One run per folder.
JobRun run_job(JobFolder& folder, const std::string& xps, const JobSettings& job,
               peer::PeerOptions options = {}, const std::vector<std::string>& env = {},
               const std::string& sheet_plan = {});

// One page record of a table size.
PageSettings table_page(uint8_t index, int16_t dmPaperSize, int32_t width, int32_t height);
PageSettings a4_page();
PageSettings letter_page();

// Empty when the rasters are equal; else how many pixels differ, the first
// one and the largest difference.
std::string raster_mismatch(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int width);

}  // namespace dravlin::test

#include "render/collate.h"

#include <cstdlib>

#include "app/sink.h"
#include "jobinfo/job_info.h"

namespace dravlin {

int32_t g_bWriteToFile = 0;
platform::FileHandle g_hCollateFile = platform::kInvalidFile;
char16_t g_szCollateFileName[kPathCapacity];

bool job_is_collated() { return printJobInfo.byCollate != 0 && printJobInfo.wCopies > 1; }

uint16_t SetUpCollation() {
    if (!job_is_collated()) {
        g_szCollateFileName[0] = 0;
        g_hCollateFile = platform::kInvalidFile;
        return printJobInfo.wCopies;
    }
    const char16_t* folder = platform::collate_folder();
    platform::make_shared_folder(folder);
    g_hCollateFile = platform::create_unique_file(folder, u"xps", g_szCollateFileName, kPathCapacity);
    return 1;
}

// One further copy: the file from its start, `length` bytes in pieces; a
// read that yields nothing ends the copy short.
static void replay_once(uint8_t* piece, uint32_t length) {
    if (!platform::file_seek_start(g_hCollateFile)) return;
    uint32_t remaining = length;
    while (remaining > 0) {
        const size_t want = remaining < kReplayPieceSize ? remaining : kReplayPieceSize;
        size_t got = 0;
        platform::file_read(g_hCollateFile, piece, want, &got);
        if (got == 0) return;
        WriteDataToPrinter(piece, static_cast<int32_t>(got));
        remaining -= static_cast<uint32_t>(got);
    }
}

void ReplayCollatedCopies() {
    if (!job_is_collated() || g_hCollateFile == platform::kInvalidFile) return;
    const uint32_t further = printJobInfo.wCopies - 1u;
    const uint32_t length = platform::file_size_low(g_hCollateFile);
    auto* piece = static_cast<uint8_t*>(std::malloc(kReplayPieceSize));
    if (piece != nullptr) {
        for (uint32_t copy = 0; copy < further; ++copy) replay_once(piece, length);
        std::free(piece);
    }
    DiscardCollateFile();
}

void DiscardCollateFile() {
    if (g_hCollateFile == platform::kInvalidFile) return;
    platform::file_close(g_hCollateFile);
    platform::file_delete(g_szCollateFileName);
    g_hCollateFile = platform::kInvalidFile;
}

}  // namespace dravlin

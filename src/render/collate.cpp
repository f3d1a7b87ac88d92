/*
 * Keeps a collated job's page data in a file and sends it again for the further copies.
 * SetUpCollation comes first and leaves the handle and size limit in g_hCollateFile and
 * g_collateRoom; ReplayCollatedCopies later reads through that same handle and discards the file.
 * An invalid handle in between means there is nothing to replay.
 */
#include "render/collate.h"

#include <cstdlib>

#include "jobinfo/job_info.h"
#include "platform/environment.h"
#include "sink/print_sink.h"
#include "sink/sink.h"

namespace dravlin {

uint64_t collate_limit(platform::FileHandle folder) {
    // A value from the environment is returned as it stands, not held to the 1 GiB cap below.
    if (const auto set = platform::environment_number("DRAVLIN_COLLATE_LIMIT", UINT64_MAX)) return *set;
    const uint64_t tenth = platform::disk_space(folder).free / 10;
    // With 5 GiB free the limit is 512 MiB; from 10 GiB free upwards it stays at 1 GiB.
    return tenth < kCollateLimitDefault ? tenth : kCollateLimitDefault;
}

uint16_t SetUpCollation() {
    g_hCollateFile = platform::kInvalidFile;
    if (!job_is_collated()) return printJobInfo.wCopies;
    const platform::FileHandle folder = platform::open_shared_folder(platform::collate_folder());
    g_hCollateFile = platform::create_unnamed_file(folder, "xps");
    g_collateRoom = collate_limit(folder);
    platform::file_close(folder);
    return 1;
}

// One further copy: the file from its start, `length` bytes in pieces.
// Stopped when not a byte of the copy could be sent.
static Replay replay_once(uint8_t* piece, uint64_t length) {
    if (!platform::file_seek_start(g_hCollateFile)) return Replay::Stopped;
    uint64_t remaining = length;
    while (remaining > 0) {
        // A 10000-byte file goes out as 4096, 4096 and 1808 bytes when each read is full; a short
        // read just takes another turn.
        const size_t want = remaining < kReplayPieceSize ? static_cast<size_t>(remaining) : kReplayPieceSize;
        size_t got = 0;
        if (!platform::file_read(g_hCollateFile, piece, want, &got) || got == 0) {
            // An untouched `remaining` means this copy has sent nothing, so it can still be
            // rendered whole; otherwise part of it is already out.
            return remaining == length ? Replay::Stopped : Replay::CutShort;
        }
        sink_write(piece, static_cast<int32_t>(got));
        if (PeerIsGone()) return Replay::PeerGone;
        remaining -= got;
    }
    return Replay::Done;
}

ReplayResult ReplayCollatedCopies() {
    if (!job_is_collated()) return {Replay::Done, 0};
    uint32_t left = printJobInfo.wCopies - 1u;
    if (g_hCollateFile == platform::kInvalidFile) return {Replay::Stopped, left};
    const uint64_t length = platform::file_size(g_hCollateFile);
    Replay end = Replay::Stopped;
    auto* piece = static_cast<uint8_t*>(std::malloc(kReplayPieceSize));
    if (piece != nullptr) {
        // `left` drops only after a whole copy, so a copy that fails still counts as not sent.
        end = Replay::Done;
        while (left > 0 && (end = replay_once(piece, length)) == Replay::Done) --left;
        std::free(piece);
    }
    DiscardCollateFile();
    return {end, left};
}

}  // namespace dravlin

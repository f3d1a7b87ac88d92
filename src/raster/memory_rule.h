// The one memory rule of the job: what the whole job (the peer that started
// dravlin, and dravlin) may hold at once, the budget, and how the drawing
// stays within it. The budget is the administrator's: xps2pxl's --memory,
// CUPS's RIP_MAX_CACHE for the filters, and dravlin learns it from the
// environment its peer started it with. Everything the drawing holds is
// sized from it: the band workers, the band buffers, MuPDF's store of
// decoded images and its own allocations, and the coded bands waiting to be
// sent. A band alone is always drawn, whatever it takes within MuPDF's
// share: a page that fits in the budget is drawn, one band at a time if it
// must. The stream never depends on the budget: it only says how many bands
// are drawn at once.
#pragma once

#include <cstddef>
#include <string>

#include "raster/memory_budget.h"

namespace dravlin::raster {

// Sizes MuPDF for a job of `budget` bytes: its store (store_bytes), what it
// may hold at most until the job's band workers know better (the budget
// itself), and how much of its freed large blocks may wait for the next
// ones (a sixteenth of the budget). Called before the job's document is
// opened.
void set_job_memory(size_t budget);

// What the rule reads of the memory in use. The system's reads /proc and
// MuPDF's own count; a test gives one of its own.
class MemorySource {
public:
    virtual ~MemorySource() = default;
    // Resident bytes of the peer (the process that started this one; 0 when
    // none can be told).
    virtual size_t peer_resident() = 0;
    // Resident bytes of this process.
    virtual size_t own_resident() = 0;
    // Bytes MuPDF holds now: documents, recorded pages, its store of decoded
    // images and fonts, and the pixmaps of bands being drawn.
    virtual size_t drawing_in_use() = 0;
    // Of those, what the bands being drawn have taken so far (their
    // pixmaps); 0 when it cannot be told.
    virtual size_t drawing_in_bands() { return 0; }
    // Bytes the heap holds free for new blocks: resident already, they take
    // nothing more when a band's pixmaps reuse them. 0 when not told.
    virtual size_t heap_free() { return 0; }
};

// Whether `failure` (of a page or a band) says it needed more memory than
// the job's budget allows.
bool failed_for_memory(const std::string& failure);

// /proc/<parent>/statm, /proc/self/statm and the MuPDF engine's count.
MemorySource& system_memory();

// What the drawing holds, or would hold, at one moment.
struct DrawingHeld {
    size_t mupdf = 0;     // MuPDF's bytes (MemorySource::drawing_in_use)
    size_t own = 0;       // this process's resident bytes now
    size_t buffers = 0;   // band buffers resident, with the one the band would take
    size_t coded = 0;     // coded bands waiting to be sent
    size_t expected = 0;  // what the bands being drawn may take in all
    size_t in_bands = 0;  // what they have taken so far (in `mupdf` and `own`)
    size_t heap_free = 0; // of `own`, heap bytes free for new blocks
    size_t fresh = 0;     // of `buffers`, bytes not allocated yet (not in `own`)
};

class MemoryRule {
public:
    // The rule of a job with `budget` bytes on `cores` cores, made when the
    // job starts: `peer` and `own` are what the peer and this process hold
    // then (the programs, their libraries, the open document).
    MemoryRule(size_t budget, size_t peer, size_t own, int cores);
    // The same, read from `source`.
    static MemoryRule at_start(size_t budget, MemorySource& source, int cores);

    size_t budget() const { return budget_; }

    // What the drawing may hold beyond what the processes held at the start,
    // bands drawn beside others: the budget less those and a margin for
    // what no count sees (heap slack, stacks) and for what a band may take
    // beyond its estimate. 0 when the start alone takes the budget.
    size_t room() const { return room_; }

    // MuPDF's store of decoded images, fonts and display lists for a job of
    // `budget` bytes: a quarter of it, from 8 MiB to 256 MiB. MuPDF empties
    // it as far as it must whenever an allocation would go past its share.
    static size_t store_bytes(size_t budget);

    // The most MuPDF may hold at once: the budget less what the processes
    // held at the start, a margin for heap slack and stacks, and one band
    // buffer (the one band that is always drawn); never under 16 MiB. An
    // allocation past it is refused, after MuPDF has emptied its store.
    size_t mupdf_limit() const;

    // The band workers: one per core, as many as band buffers the room could
    // hold, at least one.
    int workers() const { return workers_; }

    // Bands drawn or waiting to be taken at the most: every worker busy and
    // as many finished bands waiting.
    int bands_ahead() const { return 2 * workers_; }

    // Whether a band whose drawing may take `need` bytes may start beside
    // `drawing` bands being drawn, the drawing holding `held` with it. A band
    // alone always may.
    bool may_draw(const DrawingHeld& held, size_t need, int drawing) const;

    // Whether an idle band buffer is let go: while the drawing holds more
    // than the room with it, and with `need` bytes that a band about to
    // start may take.
    bool let_go_idle(const DrawingHeld& held, size_t need = 0) const;

    // What this process held when the job started.
    size_t own_at_start() const { return own_start_; }

private:
    size_t budget_;
    size_t own_start_;
    size_t start_;
    size_t room_;
    size_t mupdf_room_;  // what MuPDF's share is taken from: a looser room
    int workers_;
};

}  // namespace dravlin::raster

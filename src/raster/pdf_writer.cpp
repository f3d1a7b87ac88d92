/*
 * Copies chosen pages of an open document into a PDF through MuPDF's document writer, whose output
 * is three callbacks on a plain file descriptor. write_as_pdf checks the page numbers before a
 * byte is written, then write_pages runs the pages into the writer in turn. A callback whose
 * system call fails throws, which ends the run in write_pages' fz_catch; that message becomes the
 * reason, unless the engine refused memory meanwhile.
 */
#include "raster/pdf_writer.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include <unistd.h>

#include "raster/fitz_engine.h"
#include "raster/xps_document_impl.h"

namespace dravlin::raster {

namespace {

// MuPDF's output onto an open descriptor, which stays open: the state is
// the descriptor itself.
void write_to_fd(fz_context* ctx, void* state, const void* data, size_t n) {
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(state));
    const char* at = static_cast<const char*>(data);
    while (n > 0) {
        // write may take fewer than n bytes, so the rest is offered again from where it stopped; a
        // result of 0 throws too, or the loop could spin for ever.
        const ssize_t done = write(fd, at, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot write the PDF file: %s", std::strerror(errno));
        at += done;
        n -= static_cast<size_t>(done);
    }
}

// The writer goes back to patch what it wrote: the output can seek.
void seek_fd(fz_context* ctx, void* state, int64_t offset, int whence) {
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(state));
    if (lseek(fd, static_cast<off_t>(offset), whence) < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek in the PDF file: %s", std::strerror(errno));
}

int64_t tell_fd(fz_context* ctx, void* state) {
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(state));
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot tell where the PDF file is: %s", std::strerror(errno));
    return at;
}

// Runs the pages `pages` of `doc` through a PDF writer onto `fd`; false,
// with MuPDF's reason in `reason` (capacity bytes), when it fails.
bool write_pages(fz_context* ctx, fz_document* doc, const std::vector<int>& pages, int fd, char* reason,
                 size_t capacity) {
    fz_output* out = nullptr;
    fz_document_writer* writer = nullptr;
    fz_page* page = nullptr;
    bool written = true;
    // fz_try rests on setjmp: without fz_var, locals changed inside it could hold stale values in
    // fz_always and fz_catch.
    fz_var(out);
    fz_var(writer);
    fz_var(page);
    fz_var(written);
    fz_try(ctx) {
        out = fz_new_output(ctx, 1 << 16, reinterpret_cast<void*>(static_cast<intptr_t>(fd)), write_to_fd, nullptr,
                            nullptr);
        out->seek = seek_fd;
        out->tell = tell_fd;
        // The writer owns the output from here on, even when it fails.
        fz_output* handed = out;
        // Cleared before the call, so that fz_always does not drop the output a second time if the
        // writer's creation throws.
        out = nullptr;
        writer = fz_new_pdf_writer_with_output(ctx, handed, "compress");
        for (const int number : pages) {
            page = fz_load_page(ctx, doc, number);
            // The device stays the writer's: fz_end_page finishes it, and it is not dropped here.
            fz_device* device = fz_begin_page(ctx, writer, fz_bound_page(ctx, page));
            fz_run_page(ctx, page, device, fz_identity, nullptr);
            fz_end_page(ctx, writer);
            fz_drop_page(ctx, page);
            page = nullptr;
        }
        // Closing writes the end of the PDF and can itself fail, so it stays inside fz_try;
        // dropping the writer only frees it.
        fz_close_document_writer(ctx, writer);
    }
    fz_always(ctx) {
        fz_drop_page(ctx, page);
        fz_drop_document_writer(ctx, writer);
        fz_drop_output(ctx, out);
    }
    fz_catch(ctx) {
        written = false;
        fz_strlcpy(reason, fz_caught_message(ctx), capacity);
    }
    return written;
}

}  // namespace

bool write_as_pdf(XpsDocument& doc, int fd, const std::vector<int>& pages, std::string* reason) {
    XpsDocumentImpl& d = *doc.impl();
    std::vector<int> chosen = pages;
    if (chosen.empty()) {
        for (int i = 0; i < d.pages; ++i) chosen.push_back(i);
    }
    for (const int number : chosen) {
        // Numbers count from 0 but are reported from 1: in a document of 3 pages, 3 fails as "no
        // page 4".
        if (number < 0 || number >= d.pages) {
            *reason = "no page " + std::to_string(number + 1);
            return false;
        }
    }
    char why[256] = "";
    const uint64_t refusals = d.engine->refusals();
    if (!write_pages(d.engine->base(), d.doc, chosen, fd, why, sizeof why)) {
        *reason = failure_reason(*d.engine, refusals, why);
        return false;
    }
    return true;
}

}  // namespace dravlin::raster

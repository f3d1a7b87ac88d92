// Documents on MuPDF, XPS packages and PDF files: opened from a regular
// file, told apart by their first bytes, their pages counted and bounded.

#include "raster/xps_document.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mupdf/pdf.h>

#include "raster/fitz_engine.h"
#include "raster/xps_document_impl.h"
#include "platform/text.h"

namespace dravlin::raster {

namespace {

// What the first bytes of `file` say it is; the file is read from its
// start and left there. An XPS package is a ZIP archive; a PDF file has its
// "%PDF-" header within its first 1024 bytes (readers allow leading junk
// that far).
DocumentFormat sniff_format(FILE* file) {
    char head[1024];
    const size_t n = std::fread(head, 1, sizeof head, file);
    std::rewind(file);
    if (n == 0) return DocumentFormat::Empty;
    if (n >= 4 && std::memcmp(head, "PK\x03\x04", 4) == 0) return DocumentFormat::Xps;
    for (size_t at = 0; at + 5 <= n; ++at) {
        if (std::memcmp(head + at, "%PDF-", 5) == 0) return DocumentFormat::Pdf;
    }
    return DocumentFormat::Unknown;
}

// Opens the open file `file` with MuPDF's handler of `format` alone (".xps"
// or ".pdf"), whatever the file's name; null when that handler cannot read
// it, with MuPDF's reason in `reason` (capacity bytes), or when it needs a
// password (*locked is then set). The document reads `file`, which must
// stay open as long as it lives.
fz_document* open_with_handler(fz_context* ctx, FILE* file, const char* format, int* pages, bool* locked,
                               char* reason, size_t capacity) {
    fz_document* doc = nullptr;
    fz_stream* stream = nullptr;
    fz_var(doc);
    fz_var(stream);
    fz_try(ctx) {
        const fz_document_handler* handler = fz_recognize_document(ctx, format);
        if (!handler || !handler->open_with_stream) fz_throw(ctx, FZ_ERROR_GENERIC, "no %s handler", format);
        stream = fz_open_file_ptr_no_close(ctx, file);
        doc = handler->open_with_stream(ctx, stream);
        // Without the password its strings and streams read as noise: the
        // pages would come out blank.
        if (fz_needs_password(ctx, doc)) {
            *locked = true;
            fz_throw(ctx, FZ_ERROR_GENERIC, "it needs a password");
        }
        *pages = fz_count_pages(ctx, doc);
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, stream);
    }
    fz_catch(ctx) {
        fz_drop_document(ctx, doc);
        doc = nullptr;
        fz_strlcpy(reason, fz_caught_message(ctx), capacity);
    }
    return doc;
}

// Opens `path` for reading without waiting on it (a FIFO would block an
// ordinary open until a writer came); null, with the reason in `reason`,
// when it cannot be opened or is not a regular file.
FILE* open_regular_file(const char* path, std::string* reason) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *reason = "not a regular file";
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        *reason = std::strerror(errno);
        close(fd);
    }
    return file;
}

// The page's bounds in points; false, with MuPDF's reason in `reason`, when
// it cannot be loaded.
bool bound_page(fz_context* ctx, fz_document* doc, int page_number, fz_rect* bounds, char* reason,
                size_t capacity) {
    fz_page* page = nullptr;
    fz_var(page);
    fz_try(ctx) {
        page = fz_load_page(ctx, doc, page_number);
        *bounds = fz_bound_page(ctx, page);
    }
    fz_always(ctx) {
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        fz_strlcpy(reason, fz_caught_message(ctx), capacity);
        return false;
    }
    return true;
}

}  // namespace

std::string failure_reason(const FitzEngine& engine, uint64_t refusals_before, const char* mupdf) {
    return engine.refusals() != refusals_before ? FitzEngine::over_budget_text() : mupdf;
}

XpsDocument::XpsDocument(std::unique_ptr<XpsDocumentImpl> impl) : impl_(std::move(impl)) {}
XpsDocument::~XpsDocument() = default;

std::unique_ptr<XpsDocument> XpsDocument::open(const char16_t* path, std::string* reason, DocumentFormat* format,
                                               bool* locked) {
    if (!path) return nullptr;
    auto impl = std::make_unique<XpsDocumentImpl>();
    impl->engine = FitzEngine::get();
    if (!impl->engine) {
        if (reason) *reason = "MuPDF could not be started";
        return nullptr;
    }
    std::string why;
    impl->file = open_regular_file(platform::utf16_to_utf8(path).c_str(), &why);
    if (!impl->file) {
        if (reason) *reason = why;
        return nullptr;
    }
    impl->format = sniff_format(impl->file);
    if (format) *format = impl->format;
    if (impl->format == DocumentFormat::Empty || impl->format == DocumentFormat::Unknown) {
        if (reason) *reason = impl->format == DocumentFormat::Empty ? "it is empty" : "it is neither an XPS package nor a PDF document";
        return nullptr;
    }
    char mupdf[256] = "";
    const uint64_t refusals = impl->engine->refusals();
    bool needs_password = false;
    impl->doc = open_with_handler(impl->engine->base(), impl->file, impl->format == DocumentFormat::Pdf ? ".pdf" : ".xps",
                                  &impl->pages, &needs_password, mupdf, sizeof mupdf);
    if (locked) *locked = needs_password;
    if (!impl->doc || impl->pages < 0) {
        if (reason) *reason = failure_reason(*impl->engine, refusals, mupdf);
        return nullptr;
    }
    return std::unique_ptr<XpsDocument>(new XpsDocument(std::move(impl)));
}

bool XpsDocument::page_size(int page, float* width, float* height, std::string* reason) const {
    if (page < 0 || page >= impl_->pages) {
        if (reason) *reason = "no such page";
        return false;
    }
    fz_rect bounds{};
    char why[256] = "";
    const uint64_t refusals = impl_->engine->refusals();
    if (!bound_page(impl_->engine->base(), impl_->doc, page, &bounds, why, sizeof why)) {
        if (reason) *reason = failure_reason(*impl_->engine, refusals, why);
        return false;
    }
    *width = bounds.x1 - bounds.x0;
    *height = bounds.y1 - bounds.y0;
    return true;
}

int XpsDocument::page_count() const { return impl_->pages; }

DocumentFormat XpsDocument::format() const { return impl_->format; }

bool XpsDocument::repaired() const {
    pdf_document* pdf = pdf_specifics(impl_->engine->base(), impl_->doc);
    return pdf != nullptr && pdf_was_repaired(impl_->engine->base(), pdf) != 0;
}

bool XpsDocument::held() const { return impl_->held; }

}  // namespace dravlin::raster

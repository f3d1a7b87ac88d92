// What an open XPS document holds, for the files of the XPS renderer that
// record and draw its pages.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "raster/fitz_engine.h"
#include "raster/xps_document.h"

namespace dravlin::raster {

struct XpsDocumentImpl {
    std::shared_ptr<FitzEngine> engine;
    FILE* file = nullptr;  // what the document reads; closed after it
    fz_document* doc = nullptr;
    DocumentFormat format = DocumentFormat::Unknown;
    int pages = 0;
    // A thread is held inside MuPDF's reading of one of its pages past
    // every bound: the document is never touched again, not even dropped.
    bool held = false;

    ~XpsDocumentImpl() {
        if (held) return;
        if (doc) fz_drop_document(engine->base(), doc);
        if (file) fclose(file);
    }
};

// The reason of a failed piece of work: the budget's words when it refused
// memory meanwhile (MuPDF's own message then only says which allocation
// failed), else MuPDF's.
std::string failure_reason(const FitzEngine& engine, uint64_t refusals_before, const char* mupdf);

}  // namespace dravlin::raster

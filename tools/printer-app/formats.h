// The document formats the printer takes and how a document sent as
// application/octet-stream is typed.
#pragma once

#include <pappl/pappl.h>

#include <cstddef>

namespace dravlin::printer_app {

// Registers the conversions of the formats PAPPL does not draw itself
// (PDF, XPS) and the typing of octet-stream documents with `system`.
void register_formats(pappl_system_t* system);

// pappl_mime_cb_t: the type of a document PAPPL could not type from its
// first bytes; null when the printer takes no such document. A ZIP
// package is taken for an XPS document (its conversion checks it).
const char* type_document(const unsigned char* header, size_t size, void* data);

}  // namespace dravlin::printer_app

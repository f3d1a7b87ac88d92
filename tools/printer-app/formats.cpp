#include "formats.h"

#include <cstring>

#include "document_job.h"
#include "raster_job.h"

namespace dravlin::printer_app {

void register_formats(pappl_system_t* system) {
    for (const char* type : {"application/pdf", kOpenXps, kMsXps})
        papplSystemAddMIMEFilter(system, type, "image/pwg-raster", print_document, nullptr);
    for (const char* type : {"image/pwg-raster", "image/urf"})
        papplSystemAddMIMEFilter(system, type, "image/pwg-raster", raster_started_again, nullptr);
    papplSystemSetMIMECallback(system, type_document, nullptr);
}

const char* type_document(const unsigned char* header, size_t size, void*) {
    static const unsigned char kZip[] = {'P', 'K', 3, 4};
    if (size >= sizeof kZip && std::memcmp(header, kZip, sizeof kZip) == 0) return kOpenXps;
    return nullptr;
}

}  // namespace dravlin::printer_app

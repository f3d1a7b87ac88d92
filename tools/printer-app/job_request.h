// What an IPP job asks of the printer, as the printer application reads it
// from the job's attributes, and the job settings it becomes: a conversion
// request for a document (PDF, XPS), the job and page records for a
// picture or raster PAPPL draws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "jobinfo/info_writer.h"
#include "convert/conversion_request.h"

namespace dravlin::printer_app {

// The job's attributes that the printer honours; an attribute the job did
// not give is empty (or 0), and then the document's own choice or the
// printer's default holds.
struct IppJob {
    std::string name;   // job-name
    std::string user;   // job-originating-user-name
    int copies = 1;
    bool collate = true;  // multiple-document-handling other than ...-uncollated-copies
    std::string sides;    // one-sided, two-sided-long-edge, two-sided-short-edge
    // media or media-col: the PWG size name and the size in hundredths of
    // a millimetre; empty and 0 when the job names no paper.
    std::string media;
    int media_width = 0;
    int media_length = 0;
    std::string media_source;  // auto, tray-2, tray-3
    std::string media_type;    // the keywords of media_type_keywords()
    int quality = 0;           // print-quality: 3 draft, 4 normal, 5 high
    int orientation = 0;       // orientation-requested: 3 to 7
    std::string scaling;       // print-scaling: auto, auto-fit, fill, fit, none
    int first_page = 0;        // page-ranges (one range), from 1
    int last_page = 0;
};

// The media-type keywords the printer takes, in the order of the job
// record's media types (plain, thick, labels, envelope, recycled,
// postcard).
const char* const* media_type_keywords(int* count);
// The media-source keywords: auto, tray-2, tray-3 (job record trays 0, 1, 2).
const char* const* media_source_keywords(int* count);

// The conversion request of a document job (its settings, the pages
// chosen, and the layout options print-scaling and orientation-requested
// as the job gives them); nullopt, with the reason in *error, when the job
// asks for what the printer cannot do (a paper outside its sizes).
std::optional<ConversionRequest> document_request(const IppJob& job, std::string* error);

// The job record of a picture or raster job that PAPPL draws (and whose
// copies it draws, page by page); its page records come with its pages.
std::optional<JobSettings> raster_settings(const IppJob& job, std::string* error);
// The page record of the job's paper, for a raster page of width x length
// hundredths of a millimetre when the job names none.
std::optional<PageSettings> raster_page(const IppJob& job, int width, int length, std::string* error);

}  // namespace dravlin::printer_app

/*
 * Turns the grey lines PAPPL hands over for a job into a print stream on the printer's device. The
 * start callback claims the job, reads its settings, takes the printer's turn and chains a
 * RasterStream to a DeviceWriter. This state travels as the job's data through the page and line
 * callbacks until the end callback frees it. Each page is checked against what the printer takes
 * before its rows enter the stream, which sends them band by band.
 */
#include "raster_job.h"

#include <cstring>
#include <memory>
#include <string>

#include "device_writer.h"
#include "ipp_job.h"
#include "job_guard.h"
#include "job_request.h"
#include "raster_stream.h"

namespace dravlin::printer_app {

namespace {

// What a raster job keeps from its start to its end (the job's data).
struct RasterJob {
    IppJob ipp;
    bool printing = true;  // false for a second start, which prints nothing
    // The stream writes through the writer, and the writer to the turn's device; declared in this
    // order, they are destroyed stream first and turn last.
    std::unique_ptr<PrinterTurn> turn;
    std::unique_ptr<DeviceWriter> writer;
    std::unique_ptr<RasterStream> stream;
    int32_t pages = 0;
};

RasterJob* raster_job(pappl_job_t* job) { return static_cast<RasterJob*>(papplJobGetData(job)); }

bool streamed(pappl_job_t* job) {
    const char* format = papplJobGetFormat(job);
    return format != nullptr && (std::strcmp(format, "image/pwg-raster") == 0 || std::strcmp(format, "image/urf") == 0);
}

// Hundredths of a millimetre of `points` (1/72 inch).
int hundredths_of_points(unsigned points) { return static_cast<int>(points * 2540ull / 72); }

// Why the page's raster is not one the printer takes; empty when it is.
// PAPPL hands over the client's page header only for rasters of 8 bits a
// pixel or more: for one of fewer bits the page header is PAPPL's own,
// made for the job, while the lines are the client's.
std::string raster_refusal(pappl_job_t* job, const pappl_pr_options_t* options) {
    const cups_page_header2_t& h = options->header;
    if (streamed(job)) {
        // Options built afresh carry the header PAPPL makes itself, so a byte-for-byte match means
        // the client's own was not handed over and the checks below would judge the wrong one.
        pappl_pr_options_t* own = papplJobCreatePrintOptions(job, static_cast<unsigned>(papplJobGetImpressions(job)),
                                                             false);
        const bool pappls = std::memcmp(&own->header, &h, sizeof h) == 0;
        papplJobDeletePrintOptions(own);
        if (pappls) return "the raster is not of 8-bit grey pixels, the only kind the printer takes (sgray_8)";
    }
    if (h.cupsBitsPerPixel != 8 || (h.cupsColorSpace != CUPS_CSPACE_SW && h.cupsColorSpace != CUPS_CSPACE_W))
        return "the raster has " + std::to_string(h.cupsBitsPerPixel) + "-bit pixels of colour space " +
               std::to_string(static_cast<int>(h.cupsColorSpace)) + "; the printer takes 8-bit grey (sgray_8)";
    // Rows enter the stream unscaled, so another resolution would print at the wrong size.
    if (h.HWResolution[0] != 600 || h.HWResolution[1] != 600)
        return "the raster is at " + std::to_string(h.HWResolution[0]) + "x" + std::to_string(h.HWResolution[1]) +
               " dpi; the printer takes 600 dpi";
    return {};
}

}  // namespace

bool raster_start_job(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
    auto state = std::make_unique<RasterJob>();
    state->printing = claim_job(job);
    state->ipp = read_ipp_job(job, options);
    if (state->printing) {
        std::string error;
        const auto settings = raster_settings(state->ipp, &error);
        if (!settings) {
            tell_job_failure(job, error, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR);
            release_job(job);
            return false;
        }
        state->turn = std::make_unique<PrinterTurn>(job, device);
        pappl_device_t* out = state->turn->device();
        if (out == nullptr) {
            tell_job_failure(job, "cannot open the printer's device", PAPPL_JREASON_NONE);
            // Ended by hand so that the turn is over before the claim is released; left to the
            // destructor of the state, it would end after.
            state->turn.reset();
            release_job(job);
            return false;
        }
        state->writer = std::make_unique<DeviceWriter>(job, out);
        state->stream = std::make_unique<RasterStream>(
            *settings, [writer = state->writer.get()](const void* bytes, size_t size) {
                return writer->write(bytes, size);
            });
    }
    // The job now holds the state, also for a second start, whose later callbacks find printing
    // false and succeed without output.
    papplJobSetData(job, state.release());
    return true;
}

bool raster_start_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned) {
    RasterJob* state = raster_job(job);
    if (state == nullptr || !state->printing) return true;
    std::string error = raster_refusal(job, options);
    if (error.empty()) {
        const cups_page_header2_t& h = options->header;
        // A page size in the header wins over the media's unless it is zero. The conversion rounds
        // down: 595 points become 20990, while 612 give exactly 21590.
        const int width = h.PageSize[0] > 0 ? hundredths_of_points(h.PageSize[0]) : options->media.size_width;
        const int length = h.PageSize[1] > 0 ? hundredths_of_points(h.PageSize[1]) : options->media.size_length;
        if (const auto page = raster_page(state->ipp, width, length, &error)) {
            state->stream->begin_page(*page, state->pages++);
            return true;
        }
    }
    tell_job_failure(job, error, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR);
    return false;
}

bool raster_write_line(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned,
                       const unsigned char* line) {
    RasterJob* state = raster_job(job);
    if (state == nullptr || !state->printing) return true;
    // Rows are only buffered until a 512-row band is full, so a failed write shows at the row that
    // fills the band; one made while the page began shows at its first row.
    state->stream->add_row(line, options->header.cupsBytesPerLine);
    if (!state->stream->failed()) return true;
    if (!papplJobIsCanceled(job)) state->writer->tell_failure();
    return false;
}

bool raster_end_page(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned) {
    RasterJob* state = raster_job(job);
    if (state == nullptr || !state->printing) return true;
    state->stream->end_page();
    if (state->writer->flush()) return true;
    if (!papplJobIsCanceled(job)) state->writer->tell_failure();
    return false;
}

bool raster_end_job(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
    // Takes ownership back, so each return below frees the state; the job's pointer is cleared so
    // that it does not outlive it.
    std::unique_ptr<RasterJob> state(raster_job(job));
    papplJobSetData(job, nullptr);
    if (state == nullptr || !state->printing) return true;
    state->stream->end_job();
    const bool written = state->writer->flush();
    if (!written && !papplJobIsCanceled(job)) state->writer->tell_failure();
    // The claim goes last, once the writer is gone and the printer's turn has ended.
    state->stream.reset();
    state->writer.reset();
    state->turn.reset();
    release_job(job);
    return written;
}

bool raster_started_again(pappl_job_t* job, pappl_device_t*, void*) { leave_to_other_thread(job); }

}  // namespace dravlin::printer_app

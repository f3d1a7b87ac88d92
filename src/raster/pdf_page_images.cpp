#include "raster/pdf_page_images.h"

extern "C" {
#include <mupdf/pdf.h>
}

#include "raster/image_decoding.h"

namespace dravlin::raster {

namespace {

// Resource dictionaries followed at the most, however they are shared: a
// page that holds more is read without the rest weighed (MuPDF's reading
// and the process's memory ceiling still bound them).
constexpr int kResourcesWeighed = 4096;

struct Weighing {
    int resources_left = kResourcesWeighed;
    bool fits = true;
};

// The image's decoder would hold what its header says, and MuPDF decodes
// it whole once the page shows it.
bool jpx_fits(fz_context* ctx, pdf_obj* dict) {
    fz_buffer* buffer = pdf_load_stream(ctx, dict);
    unsigned char* data = nullptr;
    const size_t size = fz_buffer_storage(ctx, buffer, &data);
    const size_t bytes = jpx_bytes(data, size);
    fz_drop_buffer(ctx, buffer);
    return decoder_may_hold(bytes);
}

void weigh_resources(fz_context* ctx, pdf_obj* resources, Weighing* w);

// The images of one resource category (XObject, Pattern), and the
// resources of its forms and patterns.
void weigh_category(fz_context* ctx, pdf_obj* category, Weighing* w) {
    const int n = pdf_dict_len(ctx, category);
    for (int i = 0; i < n && w->fits; ++i) {
        pdf_obj* item = pdf_dict_get_val(ctx, category, i);
        if (!pdf_is_dict(ctx, item)) continue;
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, item, PDF_NAME(Subtype)), PDF_NAME(Image))) {
            if (pdf_is_jpx_image(ctx, item) && !jpx_fits(ctx, item)) w->fits = false;
            continue;
        }
        weigh_resources(ctx, pdf_dict_get(ctx, item, PDF_NAME(Resources)), w);
    }
}

void weigh_resources(fz_context* ctx, pdf_obj* resources, Weighing* w) {
    if (!pdf_is_dict(ctx, resources) || w->resources_left <= 0) return;
    --w->resources_left;
    // A dictionary that holds itself, through a form, is followed once.
    if (pdf_mark_obj(ctx, resources)) return;
    fz_try(ctx) {
        weigh_category(ctx, pdf_dict_get(ctx, resources, PDF_NAME(XObject)), w);
        weigh_category(ctx, pdf_dict_get(ctx, resources, PDF_NAME(Pattern)), w);
    }
    fz_always(ctx) {
        pdf_unmark_obj(ctx, resources);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

}  // namespace

bool pdf_page_images_fit(fz_context* ctx, fz_document* doc, int page) {
    pdf_document* pdf = pdf_specifics(ctx, doc);
    if (pdf == nullptr) return true;
    Weighing w;
    pdf_obj* page_obj = pdf_lookup_page_obj(ctx, pdf, page);
    weigh_resources(ctx, pdf_dict_get_inheritable(ctx, page_obj, PDF_NAME(Resources)), &w);
    return w.fits;
}

}  // namespace dravlin::raster

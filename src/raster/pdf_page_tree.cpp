#include "raster/pdf_page_tree.h"

#include <climits>

#include <mupdf/pdf.h>

namespace dravlin::raster {

namespace {

// Deeper trees are walked; balanced trees of any file are far shallower.
constexpr int kMostDepth = 64;

struct Walk {
    long visits_left;
};

// The pages under the /Pages node `node`, each /Pages node below checked to
// count its own; -1 when the tree there is not plain.
long plain_pages(fz_context* ctx, pdf_obj* node, int depth, Walk* walk) {
    if (depth > kMostDepth) return -1;
    pdf_obj* kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
    const int n = pdf_array_len(ctx, kids);
    long pages = 0;
    for (int i = 0; i < n; ++i) {
        if (--walk->visits_left < 0) return -1;
        pdf_obj* kid = pdf_array_get(ctx, kids, i);
        pdf_obj* type = pdf_dict_get(ctx, kid, PDF_NAME(Type));
        if (pdf_name_eq(ctx, type, PDF_NAME(Pages))) {
            const long under = plain_pages(ctx, kid, depth + 1, walk);
            if (under < 0 || under != pdf_dict_get_int(ctx, kid, PDF_NAME(Count))) return -1;
            pages += under;
        } else if (pdf_name_eq(ctx, type, PDF_NAME(Page)) && pdf_is_indirect(ctx, kid)) {
            ++pages;
        } else {
            return -1;
        }
        if (pages > INT_MAX) return -1;
    }
    return pages;
}

// Whether the page tree of `pdf` is plain (see pdf_page_tree.h).
bool plain_tree(fz_context* ctx, pdf_document* pdf) {
    pdf_obj* root = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/Pages");
    if (!pdf_name_eq(ctx, pdf_dict_get(ctx, root, PDF_NAME(Type)), PDF_NAME(Pages))) return false;
    const int count = pdf_count_pages(ctx, pdf);
    if (count != pdf_dict_get_int(ctx, root, PDF_NAME(Count))) return false;
    // Every node of a plain tree is visited once; a tree of many more nodes
    // than pages is not plain.
    Walk walk{4L * count + 64};
    return plain_pages(ctx, root, 0, &walk) == count;
}

}  // namespace

void PdfPageTree::load(fz_context* ctx, fz_document* doc) {
    pdf_document* pdf = pdf_specifics(ctx, doc);
    if (pdf == nullptr) return;
    bool loaded = false;
    fz_var(loaded);
    fz_try(ctx) {
        if (plain_tree(ctx, pdf)) {
            pdf_load_page_tree(ctx, pdf);
            loaded = true;
        }
    }
    fz_catch(ctx) {
        loaded = false;
    }
    loaded_ = loaded;
    repaired_ = pdf_was_repaired(ctx, pdf) != 0;
}

void PdfPageTree::check(fz_context* ctx, fz_document* doc, int page) {
    if (!tried_ && page > 0) {
        tried_ = true;
        load(ctx, doc);
    } else if (loaded_ && (pdf_was_repaired(ctx, pdf_specifics(ctx, doc)) != 0) != repaired_) {
        drop(ctx, doc);
    }
}

void PdfPageTree::drop(fz_context* ctx, fz_document* doc) {
    if (loaded_) pdf_drop_page_tree(ctx, pdf_specifics(ctx, doc));
    loaded_ = false;
}

}  // namespace dravlin::raster

// PDF pages looked up through the page tree's table against MuPDF's own
// walk of the tree: on plain trees and on trees the table must not be made
// for (a wrong /Count, a page written in place, a node without /Type, more
// pages counted than there are), every page number gives the same page, or
// fails alike.
#include "raster/xps_document.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pdf_file.h"
#include "platform/text.h"
#include "raster/fitz_engine.h"

namespace dravlin::raster {
namespace {

// A page of its own size, `n` points wider than the first.
std::string page(int n) { return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(100 + n) + " 200] >>"; }

struct TreeCase {
    const char* name;
    std::vector<std::string> objects;  // from 1: the catalog, the root /Pages node, ...
};

void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

const TreeCase kTrees[] = {
    {"Flat", {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 3 /Kids [3 0 R 4 0 R 5 0 R] >>", page(1),
              page(2), page(3)}},
    {"Nested",
     {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 5 /Kids [3 0 R 6 0 R 7 0 R] >>",
      "<< /Type /Pages /Parent 2 0 R /Count 2 /Kids [4 0 R 5 0 R] >>", page(1), page(2), page(3),
      "<< /Type /Pages /Parent 2 0 R /Count 2 /Kids [8 0 R 9 0 R] >>", page(4),
      "<< /Type /Pages /Parent 7 0 R /Count 1 /Kids [10 0 R] >>", page(5)}},
    {"WrongCount",
     {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 3 /Kids [3 0 R 6 0 R] >>",
      "<< /Type /Pages /Parent 2 0 R /Count 1 /Kids [4 0 R 5 0 R] >>", page(1), page(2), page(3)}},
    {"PageInPlace",
     {"<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Count 2 /Kids [3 0 R << /Type /Page /MediaBox [0 0 150 150] >>] >>", page(1)}},
    {"NodeWithoutType",
     {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>", page(1),
      "<< /Parent 2 0 R /MediaBox [0 0 300 300] >>"}},
    {"MoreCountedThanThere",
     {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 4 /Kids [3 0 R 4 0 R] >>", page(1), page(2)}},
};

// Page `i`'s size, or "error: " and the reason, through MuPDF alone.
std::string size_by_mupdf(fz_context* ctx, fz_document* doc, int i) {
    fz_page* p = nullptr;
    fz_rect r{};
    char why[256] = "";
    fz_var(p);
    fz_try(ctx) {
        p = fz_load_page(ctx, doc, i);
        r = fz_bound_page(ctx, p);
    }
    fz_always(ctx) {
        fz_drop_page(ctx, p);
    }
    fz_catch(ctx) {
        fz_strlcpy(why, fz_caught_message(ctx), sizeof why);
    }
    char text[300];
    if (why[0] != 0) {
        std::snprintf(text, sizeof text, "error: %s", why);
    } else {
        std::snprintf(text, sizeof text, "%g x %g", static_cast<double>(r.x1 - r.x0), static_cast<double>(r.y1 - r.y0));
    }
    return text;
}

std::vector<std::string> sizes_by_mupdf(const std::string& path) {
    std::vector<std::string> sizes;
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_register_document_handlers(ctx);
    fz_document* doc = nullptr;
    int pages = 0;
    fz_var(doc);
    fz_var(pages);
    fz_try(ctx) {
        doc = fz_open_document(ctx, path.c_str());
        pages = fz_count_pages(ctx, doc);
    }
    fz_catch(ctx) {
        pages = 0;
    }
    for (int i = 0; i < pages; ++i) sizes.push_back(size_by_mupdf(ctx, doc, i));
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
    return sizes;
}

std::vector<std::string> sizes_by_document(const std::string& path) {
    std::vector<std::string> sizes;
    const auto doc = XpsDocument::open(platform::utf8_to_utf16(path).c_str());
    if (!doc) return sizes;
    for (int i = 0; i < doc->page_count(); ++i) {
        float w = 0;
        float h = 0;
        std::string why;
        char text[300];
        if (doc->page_size(i, &w, &h, &why)) {
            std::snprintf(text, sizeof text, "%g x %g", static_cast<double>(w), static_cast<double>(h));
        } else {
            std::snprintf(text, sizeof text, "error: %s", why.c_str());
        }
        sizes.push_back(text);
    }
    return sizes;
}

class PdfPageTreeTest : public ::testing::TestWithParam<TreeCase> {};

TEST_P(PdfPageTreeTest, EveryPageNumberGivesMuPdfsPage) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("pdf_page_tree_" + std::to_string(getpid()) + "_" + GetParam().name + ".pdf"))
                                 .string();
    std::ofstream(path, std::ios::binary) << pdf::file(GetParam().objects);
    const std::vector<std::string> theirs = sizes_by_mupdf(path);
    EXPECT_FALSE(theirs.empty());
    EXPECT_EQ(sizes_by_document(path), theirs);
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Trees, PdfPageTreeTest, ::testing::ValuesIn(kTrees),
                         [](const ::testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dravlin::raster

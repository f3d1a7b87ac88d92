// The indexed ZIP archive against MuPDF's own, on the same bytes: every
// name found or missed alike, every entry read alike, stored or deflated,
// the first of two names that differ only in case, a damaged entry failing
// with MuPDF's own message; and XPS pages read only to their start tag
// while the probe asks for heads alone.
#include "raster/indexed_zip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xps_package.h"

namespace dravlin::raster {
namespace {

const std::vector<xps::Part> kParts = {
    {"[Content_Types].xml", "<Types/>"},
    {"Documents/1/Pages/1.fpage", "<FixedPage Width=\"816\" Height=\"1056\"><Path Data=\"M 0,0\"/></FixedPage>"},
    {"Documents/1/Pages/2.fpage/[0].piece", "<FixedPage Width=\"5\" Height=\"6\">"},
    {"Resources/Font.TTF", std::string(5000, 'f')},
    {"a.txt", "the first"},
    {"A.TXT", "the second"},
    {"empty", ""},
};

// No empty name: MuPDF 1.21 cleans a copy of the name it is asked for
// before the archive sees it, and cleaning "" writes "." past that copy.
const char* const kNames[] = {"Documents/1/Pages/1.fpage", "/documents/1/PAGES/1.FPAGE", "resources/font.ttf",
                              "a.txt", "/A.txt", "empty", "missing", "/", "Documents/1/Pages/2.fpage/[0].piece"};

class Zip {
public:
    Zip() : ctx_(fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT)) {}
    ~Zip() { fz_drop_context(ctx_); }
    fz_context* ctx() const { return ctx_; }

    // The archive of `bytes`, MuPDF's own or the indexed one; null when it
    // cannot be opened.
    fz_archive* open(const std::string& bytes, bool indexed) {
        fz_archive* zip = nullptr;
        fz_buffer* data = nullptr;
        fz_stream* file = nullptr;
        fz_var(zip);
        fz_var(data);
        fz_var(file);
        fz_try(ctx_) {
            data = fz_new_buffer_from_copied_data(ctx_, reinterpret_cast<const unsigned char*>(bytes.data()),
                                                  bytes.size());
            file = fz_open_buffer(ctx_, data);
            zip = indexed ? fz_open_zip_archive_with_stream(ctx_, file)
                          : __real_fz_open_zip_archive_with_stream(ctx_, file);
        }
        fz_always(ctx_) {
            fz_drop_stream(ctx_, file);
            fz_drop_buffer(ctx_, data);
        }
        fz_catch(ctx_) {
            zip = nullptr;
        }
        return zip;
    }

    // The bytes of entry `name`, read whole or through its stream, or
    // "error: " and MuPDF's message.
    std::string read(fz_archive* zip, const char* name, bool stream) {
        fz_buffer* buf = nullptr;
        fz_stream* s = nullptr;
        char why[256] = "";
        fz_var(buf);
        fz_var(s);
        fz_try(ctx_) {
            if (stream) {
                s = fz_open_archive_entry(ctx_, zip, name);
                buf = fz_read_all(ctx_, s, 0);
            } else {
                buf = fz_read_archive_entry(ctx_, zip, name);
            }
        }
        fz_always(ctx_) {
            fz_drop_stream(ctx_, s);
        }
        fz_catch(ctx_) {
            fz_strlcpy(why, fz_caught_message(ctx_), sizeof why);
        }
        if (buf == nullptr) return std::string("error: ") + why;
        std::string bytes(reinterpret_cast<const char*>(buf->data), buf->len);
        fz_drop_buffer(ctx_, buf);
        return bytes;
    }

    // The parts in a ZIP archive of MuPDF's writer, every entry deflated.
    std::string deflated(const std::vector<xps::Part>& parts) {
        fz_buffer* out = fz_new_buffer(ctx_, 1024);
        fz_output* o = fz_new_output_with_buffer(ctx_, out);
        fz_zip_writer* w = fz_new_zip_writer_with_output(ctx_, o);
        for (const xps::Part& p : parts) {
            fz_buffer* b = fz_new_buffer_from_copied_data(ctx_, reinterpret_cast<const unsigned char*>(p.data.data()),
                                                          p.data.size());
            fz_write_zip_entry(ctx_, w, p.name.c_str(), b, 1);
            fz_drop_buffer(ctx_, b);
        }
        fz_close_zip_writer(ctx_, w);
        fz_drop_zip_writer(ctx_, w);
        std::string bytes(reinterpret_cast<const char*>(out->data), out->len);
        fz_drop_buffer(ctx_, out);
        return bytes;
    }

private:
    fz_context* ctx_;
};

// Both archives of `bytes` answer every name alike.
void expect_alike(Zip& z, const std::string& bytes) {
    fz_archive* ours = z.open(bytes, true);
    fz_archive* theirs = z.open(bytes, false);
    ASSERT_NE(ours, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_TRUE(is_indexed_zip(ours));
    EXPECT_FALSE(is_indexed_zip(theirs));
    EXPECT_EQ(fz_count_archive_entries(z.ctx(), ours), fz_count_archive_entries(z.ctx(), theirs));
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fz_has_archive_entry(z.ctx(), ours, name), fz_has_archive_entry(z.ctx(), theirs, name));
        for (const bool stream : {false, true}) EXPECT_EQ(z.read(ours, name, stream), z.read(theirs, name, stream));
    }
    EXPECT_EQ(z.read(ours, "a.txt", false), "the first");
    fz_drop_archive(z.ctx(), ours);
    fz_drop_archive(z.ctx(), theirs);
}

TEST(IndexedZip, FindsAndReadsEveryEntryAsMuPdfDoes) {
    Zip z;
    expect_alike(z, xps::zip_archive(kParts));
    expect_alike(z, z.deflated(kParts));
}

TEST(IndexedZip, ADamagedEntryFailsWithMuPdfsOwnMessage) {
    Zip z;
    std::string bytes = xps::zip_archive(kParts);
    // The local header of the page's entry, the second, loses its signature.
    const size_t second = bytes.find("PK\x03\x04", 4);
    ASSERT_NE(second, std::string::npos);
    bytes[second + 2] = 0;
    expect_alike(z, bytes);
    fz_archive* ours = z.open(bytes, true);
    EXPECT_EQ(z.read(ours, "Documents/1/Pages/1.fpage", false).rfind("error: wrong zip local file signature", 0), 0u);
    fz_drop_archive(z.ctx(), ours);
}

TEST(IndexedZip, ANoArchiveFailsAsInMuPdf) {
    Zip z;
    EXPECT_EQ(z.open("PK\x03\x04 and nothing", true), nullptr);
    EXPECT_EQ(z.open("not a zip", true), nullptr);
}

TEST(IndexedZip, PagesAreReadToTheirStartTagWhileHeadsAloneAreAskedFor) {
    Zip z;
    for (const std::string& bytes : {xps::zip_archive(kParts), z.deflated(kParts)}) {
        fz_archive* zip = z.open(bytes, true);
        const char* page = "/Documents/1/Pages/1.fpage";
        {
            const PageHeadsOnly heads;
            EXPECT_EQ(z.read(zip, page, false), "<FixedPage Width=\"816\" Height=\"1056\"></FixedPage>");
            // Pieces of a part, and other parts, are read whole.
            EXPECT_EQ(z.read(zip, "Documents/1/Pages/2.fpage/[0].piece", false), kParts[2].data);
            EXPECT_EQ(z.read(zip, "a.txt", false), "the first");
        }
        EXPECT_EQ(z.read(zip, page, false), kParts[1].data);
        fz_drop_archive(z.ctx(), zip);
    }
}

}  // namespace
}  // namespace dravlin::raster

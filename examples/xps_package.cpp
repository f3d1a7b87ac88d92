/*
 * Builds XPS packages in memory: page descriptions become XML parts, the parts are joined by fixed
 * linking parts, and the whole list is written as an uncompressed ZIP archive. The links between
 * parts are plain names, so a part's name and the references to it must change together. It also
 * makes a page filled by one image, and a grey TIFF of repeatable noise that can serve as such an
 * image.
 */
#include "xps_package.h"

#include <array>
#include <cstdint>

namespace dravlin::xps {

namespace {

// The reflected CRC-32 that ZIP requires, one byte at a time. The table is built on the first call
// and holds the result of eight single-bit steps for each byte value. Empty data gives 0, since
// the starting value and the final inversion cancel.
uint32_t crc32(const std::string& data) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Low byte first, as ZIP and little-endian TIFF both want; bits above the low 16 are dropped.
void put16(std::string* out, uint32_t v) {
    out->push_back(static_cast<char>(v & 0xFF));
    out->push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string* out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

// Fills two buffers side by side: headers with data in one, the matching directory records in the
// other, which is appended at the end. No Zip64 records are written, so sizes and offsets must fit
// 32 bits, and the part count and name lengths 16. The constant date and time make equal parts
// give equal bytes.
std::string zip_archive(const std::vector<Part>& parts) {
    constexpr uint32_t kTime = 0;                                  // 00:00:00
    constexpr uint32_t kDate = ((2024 - 1980) << 9) | (1 << 5) | 1;  // 2024-01-01
    std::string archive;
    std::string directory;
    for (const Part& part : parts) {
        // Taken before the local header is written, because the directory must point at that
        // header, not at the data.
        const uint32_t offset = static_cast<uint32_t>(archive.size());
        const uint32_t crc = crc32(part.data);
        const auto size = static_cast<uint32_t>(part.data.size());
        const auto name_len = static_cast<uint32_t>(part.name.size());
        put32(&archive, 0x04034B50);  // local file header
        put16(&archive, 20);          // version needed
        put16(&archive, 0);           // flags
        put16(&archive, 0);           // stored
        put16(&archive, kTime);
        put16(&archive, kDate);
        put32(&archive, crc);
        // Stored data has the same compressed and uncompressed size, so the value goes in twice.
        put32(&archive, size);
        put32(&archive, size);
        put16(&archive, name_len);
        put16(&archive, 0);
        archive += part.name;
        archive += part.data;

        put32(&directory, 0x02014B50);  // central directory header
        put16(&directory, 20);          // made by
        put16(&directory, 20);          // version needed
        put16(&directory, 0);
        put16(&directory, 0);
        put16(&directory, kTime);
        put16(&directory, kDate);
        put32(&directory, crc);
        put32(&directory, size);
        put32(&directory, size);
        put16(&directory, name_len);
        put16(&directory, 0);  // extra
        put16(&directory, 0);  // comment
        put16(&directory, 0);  // disk
        put16(&directory, 0);  // internal attributes
        put32(&directory, 0);  // external attributes
        put32(&directory, offset);
        directory += part.name;
    }
    // Must be read before the directory is appended, as it marks where the directory begins.
    const auto directory_offset = static_cast<uint32_t>(archive.size());
    archive += directory;
    put32(&archive, 0x06054B50);  // end of central directory
    put16(&archive, 0);
    put16(&archive, 0);
    // Entries on this disk, then entries in total: equal in a one-disk archive.
    put16(&archive, static_cast<uint32_t>(parts.size()));
    put16(&archive, static_cast<uint32_t>(parts.size()));
    put32(&archive, static_cast<uint32_t>(directory.size()));
    put32(&archive, directory_offset);
    put16(&archive, 0);
    return archive;
}

namespace {

// Types go by file extension, so a resource with an extension not listed here needs a line of its
// own.
const char* const kContentTypes = R"(<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
  <Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
  <Default Extension="fdseq" ContentType="application/vnd.ms-package.xps-fixeddocumentsequence+xml"/>
  <Default Extension="fdoc" ContentType="application/vnd.ms-package.xps-fixeddocument+xml"/>
  <Default Extension="fpage" ContentType="application/vnd.ms-package.xps-fixedpage+xml"/>
  <Default Extension="tif" ContentType="image/tiff"/>
  <Default Extension="png" ContentType="image/png"/>
</Types>
)";

const char* const kRootRels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Id="R0" Type="http://schemas.microsoft.com/xps/2005/06/fixedrepresentation" Target="/FixedDocumentSequence.fdseq"/>
</Relationships>
)";

// The source must match the name package_parts gives the fixed document. References start with a
// slash, ZIP names do not.
const char* const kSequence = R"(<?xml version="1.0" encoding="UTF-8"?>
<FixedDocumentSequence xmlns="http://schemas.microsoft.com/xps/2005/06">
  <DocumentReference Source="/Documents/1/FixedDocument.fdoc"/>
</FixedDocumentSequence>
)";

std::string page_name(size_t n) { return "Documents/1/Pages/" + std::to_string(n) + ".fpage"; }

}  // namespace

std::string package(const std::vector<Page>& pages, const std::vector<Part>& resources) {
    return zip_archive(package_parts(pages, resources));
}

// Sizes and bodies go into the XML as they are, without escaping, so callers must pass valid
// markup. With no pages the fixed document is still written, listing nothing.
std::vector<Part> package_parts(const std::vector<Page>& pages, const std::vector<Part>& resources) {
    std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\">\n";
    std::vector<Part> parts = {
        {"[Content_Types].xml", kContentTypes},
        {"_rels/.rels", kRootRels},
        {"FixedDocumentSequence.fdseq", kSequence},
    };
    for (size_t i = 0; i < pages.size(); ++i) {
        const Page& page = pages[i];
        document += "  <PageContent Source=\"/" + page_name(i + 1) + "\" Width=\"" + page.width +
                    "\" Height=\"" + page.height + "\"/>\n";
        parts.push_back({page_name(i + 1),
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\" xml:lang=\"en-US\" Width=\"" +
                             page.width + "\" Height=\"" + page.height + "\">\n" + page.body + "</FixedPage>\n"});
    }
    document += "</FixedDocument>\n";
    // The document is complete only after the loop, yet goes in ahead of the pages; 3 is the
    // number of fixed parts above.
    parts.insert(parts.begin() + 3, {"Documents/1/FixedDocument.fdoc", document});
    parts.insert(parts.end(), resources.begin(), resources.end());
    return parts;
}

// The image name is given without a leading slash and must match a part passed as a resource. The
// viewbox counts units of 1/96 inch, so pixel counts cover the whole image when it has 96 pixels
// per inch, as noise_tiff writes.
Page image_page(const std::string& width, const std::string& height, const std::string& area_width,
                const std::string& area_height, const std::string& image, uint32_t image_width,
                uint32_t image_height) {
    const std::string w = area_width, h = area_height;
    return {width, height,
            "<Path Data=\"M 0,0 L " + w + ",0 L " + w + "," + h + " L 0," + h + " Z\">\n"
            "<Path.Fill><ImageBrush ImageSource=\"/" + image + "\" Viewbox=\"0,0," + std::to_string(image_width) +
                "," + std::to_string(image_height) + "\" ViewboxUnits=\"Absolute\" Viewport=\"0,0," + w + "," + h +
                "\" ViewportUnits=\"Absolute\"/></Path.Fill></Path>\n"};
}

std::string noise_tiff(uint32_t w, uint32_t h) {
    std::string t;
    constexpr uint32_t kEntries = 12;
    // Header 8, entry count 2, twelve entries of 12 and the next-directory offset 4 make 158; two
    // 8-byte rationals then put the pixels at 174. Adding an entry means raising kEntries, or
    // these offsets go wrong.
    constexpr uint32_t kRationals = 8 + 2 + kEntries * 12 + 4;
    constexpr uint32_t kData = kRationals + 16;
    t += "II";
    put16(&t, 42);
    put32(&t, 8);
    put16(&t, kEntries);
    auto entry = [&](uint32_t tag, uint32_t type, uint32_t value) {
        put16(&t, tag);
        put16(&t, type);
        put32(&t, 1);
        // A 16-bit value sits in the first half of the 4-byte field. For type 5 the field holds
        // the offset of the rational instead.
        if (type == 3) {
            put16(&t, value);
            put16(&t, 0);
        } else {
            put32(&t, value);
        }
    };
    // TIFF wants the entries in ascending order of tag.
    entry(256, 4, w);              // ImageWidth
    entry(257, 4, h);              // ImageLength
    entry(258, 3, 8);              // BitsPerSample
    entry(259, 3, 1);              // no compression
    entry(262, 3, 1);              // BlackIsZero
    entry(273, 4, kData);          // StripOffsets
    entry(277, 3, 1);              // SamplesPerPixel
    entry(278, 4, h);              // RowsPerStrip
    entry(279, 4, w * h);          // StripByteCounts
    entry(282, 5, kRationals);     // XResolution
    entry(283, 5, kRationals + 8); // YResolution
    entry(296, 3, 2);              // inches
    put32(&t, 0);
    for (int i = 0; i < 2; ++i) {
        put32(&t, 96);
        put32(&t, 1);
    }
    // The fixed seed makes the same size give the same bytes on each call. The top byte is used
    // because the low bits of such a generator repeat quickly; the first sample is 211. The
    // product w * h must fit 32 bits.
    uint32_t state = 12345;
    t.reserve(t.size() + size_t{w} * h);
    for (uint32_t i = 0; i < w * h; ++i) {
        state = state * 1103515245u + 12345u;
        t += static_cast<char>(state >> 24);
    }
    return t;
}

}  // namespace dravlin::xps

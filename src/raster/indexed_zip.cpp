// The index is a table of the entries' places (their local headers and
// sizes, read from the central directory as MuPDF reads it) and an
// open-addressing hash table of entry numbers keyed by the ASCII-lowered
// names MuPDF holds. Everything here runs under MuPDF's fz_try, so it holds
// no object with a destructor while MuPDF may throw, and its memory is
// MuPDF's, counted like the rest.

#include "raster/indexed_zip.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "raster/page_head.h"

namespace dravlin::raster {

namespace {

constexpr uint32_t kLocalFileSignature = 0x04034b50;
constexpr uint32_t kCentralDirectorySignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr int kZip64ExtraField = 0x0001;
constexpr int kEncryptedFlag = 0x1;
constexpr uint64_t kLargestEntry = 0x7FFFFFFF;

// How much of a page's markup is read for its head.
constexpr size_t kHeadBytes = 4096;

thread_local int heads_only = 0;

struct Place {
    uint64_t offset;  // of the local header
    uint64_t csize;
    uint64_t usize;
};

struct IndexedZip {
    fz_archive super;
    fz_archive* zip;  // MuPDF's own, which holds the names
    int count;
    Place* places;
    int32_t* slots;  // entry numbers, -1 where none; a power of two of them
    uint32_t mask;
};

void drop_indexed(fz_context* ctx, fz_archive* arch) {
    IndexedZip* z = reinterpret_cast<IndexedZip*>(arch);
    fz_free(ctx, z->places);
    fz_free(ctx, z->slots);
    fz_drop_archive(ctx, z->zip);
}

unsigned char lowered(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

uint32_t name_hash(const char* name) {
    uint32_t h = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        h = (h ^ lowered(*p)) * 16777619u;
    }
    return h;
}

bool same_name(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (lowered(static_cast<unsigned char>(*a)) != lowered(static_cast<unsigned char>(*b))) return false;
        if (*a == 0) return true;
    }
}

// The first entry named `name` (MuPDF's comparison); -1 when none is.
int lookup(fz_context* ctx, IndexedZip* z, const char* name) {
    if (name[0] == '/') ++name;
    for (uint32_t at = name_hash(name) & z->mask;; at = (at + 1) & z->mask) {
        const int32_t entry = z->slots[at];
        if (entry < 0) return -1;
        if (same_name(name, fz_list_archive_entry(ctx, z->zip, entry))) return entry;
    }
}

// Where the end of the central directory lies: the last of its signatures
// within the file's last 64 KiB and a half, searched as MuPDF searches.
int64_t find_end(fz_context* ctx, fz_stream* file) {
    unsigned char buf[512];
    fz_seek(ctx, file, 0, SEEK_END);
    const size_t size = static_cast<size_t>(fz_tell(ctx, file));
    const size_t most = size < 0xFFFF + sizeof buf ? size : 0xFFFF + sizeof buf;
    for (size_t back = most < sizeof buf ? most : sizeof buf; back <= most; back += sizeof buf - 4) {
        fz_seek(ctx, file, static_cast<int64_t>(size - back), SEEK_SET);
        const size_t n = fz_read(ctx, file, buf, sizeof buf);
        if (n < 4) break;
        for (size_t i = n - 4; i > 0; --i) {
            if (std::memcmp(buf + i, "PK\5\6", 4) == 0) return static_cast<int64_t>(size - back + i);
        }
    }
    fz_throw(ctx, FZ_ERROR_GENERIC, "no end of central directory");
}

// Reads the central directory into z->places and checks it against the
// names MuPDF read: throws when they differ in number or in any name.
void read_places(fz_context* ctx, IndexedZip* z, fz_stream* file, char* name) {
    const int64_t end = find_end(ctx, file);
    fz_seek(ctx, file, end, SEEK_SET);
    if (fz_read_uint32_le(ctx, file) != kEndSignature) fz_throw(ctx, FZ_ERROR_GENERIC, "bad end");
    for (int i = 0; i < 3; ++i) (void)fz_read_uint16_le(ctx, file);
    uint64_t count = fz_read_uint16_le(ctx, file);
    (void)fz_read_uint32_le(ctx, file);
    uint64_t offset = fz_read_uint32_le(ctx, file);
    if (count == 0xFFFF || offset == 0xFFFFFFFF) {
        fz_seek(ctx, file, end - 20, SEEK_SET);
        if (fz_read_uint32_le(ctx, file) != kZip64LocatorSignature) fz_throw(ctx, FZ_ERROR_GENERIC, "bad locator");
        (void)fz_read_uint32_le(ctx, file);
        fz_seek(ctx, file, static_cast<int64_t>(fz_read_uint64_le(ctx, file)), SEEK_SET);
        if (fz_read_uint32_le(ctx, file) != kZip64EndSignature) fz_throw(ctx, FZ_ERROR_GENERIC, "bad zip64 end");
        (void)fz_read_uint64_le(ctx, file);
        for (int i = 0; i < 2; ++i) (void)fz_read_uint16_le(ctx, file);
        for (int i = 0; i < 2; ++i) (void)fz_read_uint32_le(ctx, file);
        const uint64_t count64 = fz_read_uint64_le(ctx, file);
        for (int i = 0; i < 2; ++i) (void)fz_read_uint64_le(ctx, file);
        const uint64_t offset64 = fz_read_uint64_le(ctx, file);
        if (count == 0xFFFF) count = count64;
        if (offset == 0xFFFFFFFF) offset = offset64;
    }
    if (count != static_cast<uint64_t>(z->count)) fz_throw(ctx, FZ_ERROR_GENERIC, "another count");
    fz_seek(ctx, file, static_cast<int64_t>(offset), SEEK_SET);
    for (int i = 0; i < z->count; ++i) {
        if (fz_read_uint32_le(ctx, file) != kCentralDirectorySignature) fz_throw(ctx, FZ_ERROR_GENERIC, "bad entry");
        for (int k = 0; k < 6; ++k) (void)fz_read_uint16_le(ctx, file);
        (void)fz_read_uint32_le(ctx, file);
        Place& p = z->places[i];
        p.csize = fz_read_uint32_le(ctx, file);
        p.usize = fz_read_uint32_le(ctx, file);
        const int name_size = fz_read_uint16_le(ctx, file);
        int extra_size = fz_read_uint16_le(ctx, file);
        const int comment_size = fz_read_uint16_le(ctx, file);
        for (int k = 0; k < 2; ++k) (void)fz_read_uint16_le(ctx, file);
        (void)fz_read_uint32_le(ctx, file);
        p.offset = fz_read_uint32_le(ctx, file);
        const char* theirs = fz_list_archive_entry(ctx, z->zip, i);
        if (fz_read(ctx, file, reinterpret_cast<unsigned char*>(name), static_cast<size_t>(name_size)) !=
                static_cast<size_t>(name_size) ||
            theirs == nullptr || std::memcmp(name, theirs, static_cast<size_t>(name_size)) != 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "another name");
        while (extra_size > 0) {
            const int type = fz_read_uint16_le(ctx, file);
            const int size = fz_read_uint16_le(ctx, file);
            if (type == kZip64ExtraField) {
                int left = size;
                for (uint64_t* field : {&p.usize, &p.csize, &p.offset}) {
                    if (*field == 0xFFFFFFFF && left >= 8) {
                        *field = fz_read_uint64_le(ctx, file);
                        left -= 8;
                    }
                }
                fz_seek(ctx, file, left - size, SEEK_CUR);
            }
            fz_seek(ctx, file, size, SEEK_CUR);
            extra_size -= 4 + size;
        }
        if (p.usize > kLargestEntry || p.csize > kLargestEntry) fz_throw(ctx, FZ_ERROR_GENERIC, "too large");
        fz_seek(ctx, file, comment_size, SEEK_CUR);
    }
}

void fill_slots(fz_context* ctx, IndexedZip* z) {
    for (int i = 0; i < z->count; ++i) {
        const char* name = fz_list_archive_entry(ctx, z->zip, i);
        for (uint32_t at = name_hash(name) & z->mask;; at = (at + 1) & z->mask) {
            const int32_t entry = z->slots[at];
            if (entry < 0) {
                z->slots[at] = i;
                break;
            }
            // A later entry of an equal name is never found, as in MuPDF.
            if (same_name(name, fz_list_archive_entry(ctx, z->zip, entry))) break;
        }
    }
}

// The data of `place` starts here: its local header read, the file left at
// its data. The method (0 stored, 8 deflated); -1 when the header is one
// MuPDF would refuse or cannot be read.
int seek_data(fz_context* ctx, fz_stream* file, const Place& place) {
    int method = -1;
    fz_var(method);
    fz_try(ctx) {
        fz_seek(ctx, file, static_cast<int64_t>(place.offset), SEEK_SET);
        if (fz_read_uint32_le(ctx, file) != kLocalFileSignature) fz_throw(ctx, FZ_ERROR_GENERIC, "bad header");
        (void)fz_read_uint16_le(ctx, file);
        const int general = fz_read_uint16_le(ctx, file);
        const int m = fz_read_uint16_le(ctx, file);
        for (int k = 0; k < 2; ++k) (void)fz_read_uint16_le(ctx, file);
        for (int k = 0; k < 3; ++k) (void)fz_read_uint32_le(ctx, file);
        const int name_size = fz_read_uint16_le(ctx, file);
        const int extra_size = fz_read_uint16_le(ctx, file);
        fz_seek(ctx, file, name_size + extra_size, SEEK_CUR);
        if ((general & kEncryptedFlag) == 0 && (m == 0 || m == 8)) method = m;
    }
    fz_catch(ctx) {
        method = -1;
    }
    return method;
}

voidpf zlib_alloc(voidpf ctx, uInt items, uInt size) {
    return fz_malloc_no_throw(static_cast<fz_context*>(ctx), static_cast<size_t>(items) * size);
}

void zlib_free(voidpf ctx, voidpf address) { fz_free(static_cast<fz_context*>(ctx), address); }

// Inflates `in` (`in_size` bytes, raw deflate) into exactly `out_size`
// bytes at `out`; false unless the data ends there, as MuPDF reads a whole
// entry.
bool inflate_whole(fz_context* ctx, unsigned char* in, size_t in_size, unsigned char* out, size_t out_size) {
    z_stream z{};
    z.zalloc = zlib_alloc;
    z.zfree = zlib_free;
    z.opaque = ctx;
    z.next_in = in;
    z.avail_in = static_cast<uInt>(in_size);
    z.next_out = out;
    z.avail_out = static_cast<uInt>(out_size);
    if (inflateInit2(&z, -15) != Z_OK) return false;
    const int code = inflate(&z, Z_FINISH);
    return inflateEnd(&z) == Z_OK && code == Z_STREAM_END && z.avail_out == 0;
}

// The whole data of entry `entry`, read as MuPDF reads it; null when it
// does not read whole and clean.
fz_buffer* read_whole(fz_context* ctx, IndexedZip* z, int entry) {
    fz_stream* file = z->super.file;
    const Place& place = z->places[entry];
    const int method = seek_data(ctx, file, place);
    if (method < 0) return nullptr;
    fz_buffer* out = nullptr;
    unsigned char* packed = nullptr;
    fz_var(out);
    fz_var(packed);
    fz_try(ctx) {
        // One byte more, as MuPDF's readers of a part add its end.
        out = fz_new_buffer(ctx, static_cast<size_t>(place.usize) + 1);
        if (method == 0) {
            out->len = fz_read(ctx, file, out->data, static_cast<size_t>(place.usize));
            if (out->len != place.usize) fz_throw(ctx, FZ_ERROR_GENERIC, "cut short");
        } else {
            packed = static_cast<unsigned char*>(fz_malloc(ctx, static_cast<size_t>(place.csize)));
            if (fz_read(ctx, file, packed, static_cast<size_t>(place.csize)) != place.csize ||
                !inflate_whole(ctx, packed, static_cast<size_t>(place.csize), out->data,
                               static_cast<size_t>(place.usize)))
                fz_throw(ctx, FZ_ERROR_GENERIC, "not whole");
            out->len = static_cast<size_t>(place.usize);
        }
    }
    fz_always(ctx) {
        fz_free(ctx, packed);
    }
    fz_catch(ctx) {
        fz_drop_buffer(ctx, out);
        out = nullptr;
    }
    return out;
}

// A stream of entry `entry`'s data as MuPDF opens it; null when its header
// is one MuPDF would refuse.
fz_stream* open_data(fz_context* ctx, IndexedZip* z, int entry) {
    fz_stream* file = z->super.file;
    const Place& place = z->places[entry];
    const int method = seek_data(ctx, file, place);
    if (method < 0) return nullptr;
    if (method == 0) return fz_open_null_filter(ctx, file, place.usize, fz_tell(ctx, file));
    return fz_open_flated(ctx, file, -15);
}

bool is_piece(const char* name) {
    const size_t n = std::strlen(name);
    return n >= 6 && same_name(name + n - 6, ".piece");
}

// The head of page markup entry `entry` (page_head.h) as a buffer; null
// when it does not start as plain page markup, or cannot be read.
fz_buffer* read_head(fz_context* ctx, IndexedZip* z, int entry) {
    unsigned char start[kHeadBytes];
    size_t n = 0;
    fz_stream* data = nullptr;
    fz_var(data);
    fz_var(n);
    fz_try(ctx) {
        data = open_data(ctx, z, entry);
        if (data) {
            const uint64_t usize = z->places[entry].usize;
            n = fz_read(ctx, data, start, usize < sizeof start ? static_cast<size_t>(usize) : sizeof start);
        }
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, data);
    }
    fz_catch(ctx) {
        return nullptr;
    }
    if (data == nullptr) return nullptr;
    std::string head;
    try {
        head = fixed_page_head(reinterpret_cast<const char*>(start), n);
    } catch (...) {
        return nullptr;
    }
    if (head.empty()) return nullptr;
    fz_buffer* out = nullptr;
    fz_var(out);
    fz_try(ctx) {
        // One byte more, as MuPDF's readers of a part add its end.
        out = fz_new_buffer(ctx, head.size() + 1);
        std::memcpy(out->data, head.data(), head.size());
        out->len = head.size();
    }
    fz_catch(ctx) {
        out = nullptr;
    }
    return out;
}

int has_indexed(fz_context* ctx, fz_archive* arch, const char* name) {
    return lookup(ctx, reinterpret_cast<IndexedZip*>(arch), name) >= 0;
}

fz_buffer* read_indexed(fz_context* ctx, fz_archive* arch, const char* name) {
    IndexedZip* z = reinterpret_cast<IndexedZip*>(arch);
    const int entry = lookup(ctx, z, name);
    fz_buffer* out = nullptr;
    if (entry >= 0 && heads_only > 0 && !is_piece(name)) out = read_head(ctx, z, entry);
    if (out == nullptr && entry >= 0) out = read_whole(ctx, z, entry);
    // MuPDF's own reading says why an entry is missing or does not read.
    return out ? out : fz_read_archive_entry(ctx, z->zip, name);
}

fz_stream* open_indexed(fz_context* ctx, fz_archive* arch, const char* name) {
    IndexedZip* z = reinterpret_cast<IndexedZip*>(arch);
    const int entry = lookup(ctx, z, name);
    fz_stream* data = entry >= 0 ? open_data(ctx, z, entry) : nullptr;
    return data ? data : fz_open_archive_entry(ctx, z->zip, name);
}

int count_indexed(fz_context* ctx, fz_archive* arch) {
    return fz_count_archive_entries(ctx, reinterpret_cast<IndexedZip*>(arch)->zip);
}

const char* list_indexed(fz_context* ctx, fz_archive* arch, int idx) {
    return fz_list_archive_entry(ctx, reinterpret_cast<IndexedZip*>(arch)->zip, idx);
}

// `zip` under an index; `zip` itself when none can be made.
fz_archive* index_zip(fz_context* ctx, fz_archive* zip) {
    IndexedZip* z = nullptr;
    char* name = nullptr;
    fz_var(z);
    fz_var(name);
    fz_var(zip);
    fz_try(ctx) {
        const int count = fz_count_archive_entries(ctx, zip);
        uint32_t slots = 16;
        while (slots < 2u * static_cast<uint32_t>(count)) slots *= 2;
        z = fz_new_derived_archive(ctx, zip->file, IndexedZip);
        z->zip = fz_keep_archive(ctx, zip);
        z->super.drop_archive = drop_indexed;
        z->count = count;
        z->places = static_cast<Place*>(fz_calloc(ctx, static_cast<size_t>(count > 0 ? count : 1), sizeof(Place)));
        z->slots = static_cast<int32_t*>(fz_malloc(ctx, slots * sizeof(int32_t)));
        std::memset(z->slots, 0xFF, slots * sizeof(int32_t));
        z->mask = slots - 1;
        z->super.format = fz_archive_format(ctx, zip);
        name = static_cast<char*>(fz_malloc(ctx, 0x10000));
        read_places(ctx, z, zip->file, name);
        fill_slots(ctx, z);
        z->super.count_entries = count_indexed;
        z->super.list_entry = list_indexed;
        z->super.has_entry = has_indexed;
        z->super.read_entry = read_indexed;
        z->super.open_entry = open_indexed;
    }
    fz_always(ctx) {
        fz_free(ctx, name);
    }
    fz_catch(ctx) {
        fz_drop_archive(ctx, z ? &z->super : nullptr);
        return zip;
    }
    fz_drop_archive(ctx, zip);
    return &z->super;
}

}  // namespace

bool is_indexed_zip(fz_archive* archive) { return archive != nullptr && archive->read_entry == read_indexed; }

PageHeadsOnly::PageHeadsOnly() { ++heads_only; }
PageHeadsOnly::~PageHeadsOnly() { --heads_only; }

}  // namespace dravlin::raster

extern "C" fz_archive* __wrap_fz_open_zip_archive_with_stream(fz_context* ctx, fz_stream* file) {
    // MuPDF's own opening says why a file is no archive it can read.
    return dravlin::raster::index_zip(ctx, __real_fz_open_zip_archive_with_stream(ctx, file));
}

// A whole job written by the stream writer through the real sink to the
// peer: PJL header, session, two pages of images, data source closed,
// trailer. The stream is then read back item by item.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "pclxl/image.h"
#include "pclxl/packbits.h"
#include "pclxl/session.h"
#include "pjl/job_start.h"
#include "pjl/pjl_header.h"
#include "sink/print_sink.h"
#include "support/memory_sink.h"
#include "support/packbits_decode.h"

namespace dravlin {
namespace {

using Bytes = std::vector<uint8_t>;

// Nine characters, the length compared at the start of the stream. The hex escape stops at the
// percent sign, which is no hex digit.
constexpr char kUEL[] = "\x1B%-12345X";
constexpr char kStreamHeader[] = ") HP-PCL XL;3;0;Comment Copyright Hewlett-Packard Company 1989-1996";

// One PCL XL operator as read back: its tag, its attributes (id and raw
// value bytes with the type tag) and its embedded data.
struct Op {
    uint8_t tag = 0;
    // Kept in the order read. Byte 0 of a value is its type tag, so the number itself starts at
    // index 1.
    std::vector<std::pair<uint8_t, Bytes>> attributes;
    // Filled after the operator has been stored, since the data follows the tag in the stream.
    Bytes data;

    // Gives the first attribute with this id, or null when the operator has none. The pointer goes
    // into this Op and is good only as long as its attribute list does not change.
    const Bytes* attribute(uint8_t id) const {
        for (const auto& a : attributes)
            if (a.first == id) return &a.second;
        return nullptr;
    }
};

// Size of the value behind a data type tag, the types the writer uses.
std::optional<size_t> value_size(uint8_t type) {
    // The sizes do not count the tag. D5 is a pair of 4-byte floats. The byte array C8 is not
    // listed, because its length stands in the stream, and the caller handles it before asking
    // here.
    switch (type) {
        case 0xC0: return 1;
        case 0xC1: case 0xC3: return 2;
        case 0xC2: case 0xC4: return 4;
        case 0xD0: return 2;
        case 0xD1: case 0xD3: return 4;
        case 0xD2: case 0xD4: case 0xD5: return 8;
        default: return std::nullopt;
    }
}

// Reads the PCL XL items of `s` from `pos` to `end`; fails the test and
// stops at the first byte that is no item.
std::vector<Op> read_ops(const std::string& s, size_t pos, size_t end) {
    std::vector<Op> ops;
    // Attributes come before their operator, so they gather here until a tag arrives. In the same
    // way the value below waits for the F8 that gives it an id.
    Op pending;
    Bytes value;
    // The cast matters where char is signed: without it a byte such as 0xC8 would be negative and
    // match none of the tags.
    auto byte = [&s](size_t i) { return static_cast<uint8_t>(s[i]); };
    while (pos < end) {
        const uint8_t b = byte(pos);
        if (b == 0xC8) {  // ubyte_array: C8 C1 count, then the bytes
            if (pos + 4 > end || byte(pos + 1) != 0xC1) break;
            const size_t n = byte(pos + 2) | byte(pos + 3) << 8;
            if (pos + 4 + n > end) break;
            // The header stays in the value, so the keyword A4 reads back as C8 C1 02 00 41 34.
            value.assign(s.begin() + pos, s.begin() + pos + 4 + n);
            pos += 4 + n;
        } else if (const auto size = value_size(b)) {
            if (pos + 1 + *size > end) break;
            value.assign(s.begin() + pos, s.begin() + pos + 1 + *size);
            pos += 1 + *size;
        } else if (b == 0xF8) {
            // An attribute id needs a value in front of it. Clearing the value afterwards lets an
            // operator tag, or the check at the end, notice one that was never named.
            if (pos + 2 > end || value.empty()) break;
            pending.attributes.emplace_back(byte(pos + 1), value);
            value.clear();
            pos += 2;
        } else if (b == 0xFA) {
            // The data belongs to the operator stored last, so there must be one, and the four
            // length bytes must lie before the end.
            if (ops.empty() || pos + 5 > end) break;
            // The top byte is widened before its shift, because shifting it as an int could reach
            // the sign bit.
            const size_t n = byte(pos + 1) | byte(pos + 2) << 8 | byte(pos + 3) << 16 |
                             static_cast<size_t>(byte(pos + 4)) << 24;
            if (pos + 5 + n > end) break;
            ops.back().data.assign(s.begin() + pos + 5, s.begin() + pos + 5 + n);
            pos += 5 + n;
        } else if (b >= 0x41 && b <= 0xB9 && value.empty()) {
            pending.tag = b;
            ops.push_back(pending);
            pending = Op{};
            ++pos;
        } else {
            break;
        }
    }
    // Every break above leaves pos short of the end, so this one check reports all of them with
    // the offset where reading stopped. The operators read until then are still returned.
    EXPECT_EQ(pos, end) << "no PCL XL item at offset " << pos;
    EXPECT_TRUE(pending.attributes.empty() && value.empty()) << "attributes without an operator";
    return ops;
}

// Rows of a synthetic band: stripes, runs and noise.
std::vector<Bytes> band_rows(uint16_t width, uint16_t height, unsigned seed) {
    std::vector<Bytes> rows;
    unsigned x = seed;
    for (uint16_t r = 0; r < height; ++r) {
        Bytes row(width);
        for (uint16_t c = 0; c < width; ++c) {
            // A linear congruential step on an unsigned value, whose overflow simply wraps. The
            // same seed gives the same rows on every run, so both tests see the same job.
            x = x * 1103515245u + 12345u;
            // Rows 0, 3, 6 and so on are all 0xFF. The others alternate in stretches of seven
            // bytes: columns 0 to 6 hold the row number, 7 to 13 noise. Runs and literals thus
            // meet within a row.
            row[c] = (r % 3 == 0) ? 0xFF : (c / 7 % 2) ? static_cast<uint8_t>(x >> 24) : static_cast<uint8_t>(r);
        }
        rows.push_back(row);
    }
    return rows;
}

// One image: BeginImage, then a ReadImage with its data per block of
// `blockHeight` rows, then EndImage.
void write_image(uint16_t x, uint16_t y, const std::vector<Bytes>& rows, uint16_t blockHeight, uint8_t mode) {
    // The rows must not be empty as a list and must all have this width, because the copies below
    // read that many bytes from each.
    const auto width = static_cast<uint16_t>(rows[0].size());
    const auto height = static_cast<uint16_t>(rows.size());
    // The size is passed twice, so source and destination agree and the image is not scaled.
    PCLXL_SetBeginImage(0, 2, x, y, width, height, width, height);
    for (uint16_t start = 0; start < height; start += blockHeight) {
        // The last block may be shorter: 20 rows in blocks of 12 give one of 12 and one of 8.
        const uint16_t h = std::min<uint16_t>(blockHeight, height - start);
        // Room for every row at its PackBits worst case: at a width of 300 that is 303 bytes a
        // row, or 3636 for 12 rows. Uncompressed rows need less.
        Bytes block(h * (width + (width + 127) / 128));
        size_t n = 0;
        for (uint16_t r = start; r < start + h; ++r) {
            if (mode == 1) {
                // Each row is coded by itself and no packet crosses into the next, which lets the
                // reader decode row by row.
                n += img_TiffEncode(block.data() + n, rows[r].data(), width);
            } else {
                std::memcpy(block.data() + n, rows[r].data(), width);
                n += width;
            }
        }
        // The header carries the data length, which is known only after the whole block has been
        // coded. So the block is built first, and header and data are then written in that order.
        PCLXL_SetReadImage(start, h, mode, static_cast<int32_t>(n));
        sink_write(block.data(), static_cast<int32_t>(n));
    }
    PCLXL_EndImage();
}

// The rows that the image's ReadImage blocks, from `first` on, carry.
std::vector<Bytes> read_back_rows(const std::vector<Op>& ops, size_t first, size_t count, uint16_t width) {
    std::vector<Bytes> rows;
    for (size_t i = first; i < first + count; ++i) {
        const Op& op = ops[i];
        // The checks here are EXPECT with returns by hand, because ASSERT works only in functions
        // that return void.
        EXPECT_EQ(op.tag, 0xB1);
        const Bytes* mode = op.attribute(0x65);
        const Bytes* height = op.attribute(0x63);
        if (!mode || !height) return rows;
        // Index 0 is the type tag; the 16-bit height follows with its low byte first.
        const size_t h = (*height)[1] | (*height)[2] << 8;
        size_t pos = 0;
        for (size_t r = 0; r < h; ++r) {
            if ((*mode)[1] == 1) {
                size_t used = 0;
                // The decoder gets all the data that is left and the width of one row. It reports
                // the bytes it used, and the next row starts there.
                const auto row = test::packbits_decode(std::span(op.data).subspan(pos), width, &used);
                EXPECT_TRUE(row.has_value());
                if (!row) return rows;
                rows.push_back(*row);
                pos += used;
            } else {
                rows.emplace_back(op.data.begin() + pos, op.data.begin() + pos + width);
                pos += width;
            }
        }
        // The rows must use up the block's data exactly, so padding or a wrong length would show
        // here.
        EXPECT_EQ(pos, op.data.size());
    }
    return rows;
}

struct Job {
    std::string stream;
    std::vector<Bytes> image0, image1;
};

Job write_synthetic_job() {
    Job job;
    job.image0 = band_rows(300, 20, 1);
    job.image1 = band_rows(132, 5, 2);  // uncompressed rows need a width that is a multiple of 4
    _PRINTJOB_INFO info{};
    info.wCopies = 1;
    info.dwPageCount = 2;
    // Set up before the first writer call, because the writers are given no sink and the whole job
    // is taken from this one at the end.
    test::MemorySink sink;
    PCLXL_WriteBeginJob(u"Synthetic", u"tester", &info, 0);
    PCLXL_BeginPage(9, 0, 0, 7, 0, 0, 0, 0);
    // 20 rows in blocks of 12 make two ReadImage operators. The second image has 5 rows with a
    // block height of 512 and makes one.
    write_image(100, 200, job.image0, 12, 1);
    // This number is written as the page's copy count, which the inspector lists as PageCopies,
    // and not as a page index. The values 1 and 2 tell the two pages apart.
    PCLXL_EndPage(1);
    // Paper 1100 takes the custom size path with the width and height given, orientation 1 is
    // landscape, media type 3 the envelope, and source 2 the lower bin.
    PCLXL_BeginPage(1100, 1, 3, 2, 2100, 2970, 0, 1);
    write_image(0, 512, job.image1, 512, 0);
    PCLXL_EndPage(2);
    PCLXL_CloseDataSource();
    PCLXL_EndSession(u"Synthetic");
    job.stream = sink.stream();
    return job;
}

TEST(SyntheticJob, StreamReadsBackAsTheOperatorsWritten) {
    const Job job = write_synthetic_job();
    const std::string& s = job.stream;
    ASSERT_EQ(s.compare(0, 9, kUEL), 0);

    // PJL part: up to the stream header and its 00 0A.
    const std::string header = std::string(kStreamHeader) + std::string("\0\n", 2);
    const size_t headerAt = s.find(header);
    // An ASSERT, because all the offsets below are counted from this position.
    ASSERT_NE(headerAt, std::string::npos);
    EXPECT_EQ(s.compare(headerAt - 27, 27, "@PJL ENTER LANGUAGE=PCLXL\r\n"), 0);

    // Trailer: UEL, end of job, UEL.
    const std::string trailer = std::string(kUEL) + "@PJL EOJ\r\n" + kUEL;
    // Keeps the unsigned subtraction in the next line from wrapping on a short stream.
    ASSERT_GT(s.size(), trailer.size());
    EXPECT_EQ(s.compare(s.size() - trailer.size(), trailer.size(), trailer), 0);

    // Only the part between the stream header and the trailer is PCL XL; the PJL text around it
    // would stop the reader.
    const std::vector<Op> ops = read_ops(s, headerAt + header.size(), s.size() - trailer.size());
    Bytes tags;
    for (const Op& op : ops) tags.push_back(op.tag);
    const Bytes expected = {0x41, 0x48,                                            // session, data source
                            0x43, 0x61, 0x74, 0x6A, 0x6B, 0xB0, 0xB1, 0xB1, 0xB2, 0x44,  // page 0
                            0x43, 0x61, 0x74, 0x6A, 0x6B, 0xB0, 0xB1, 0xB2, 0x44,        // page 1
                            0x49, 0x42};
    // Stops the test on a mismatch, because the checks below use fixed positions: BeginPage at 2
    // and 12, EndPage at 11 and 20, ReadImage at 8, 9 and 18.
    ASSERT_EQ(tags, expected);

    // Page 0: A4 plain from the automatic bin; page 1: custom envelope, landscape.
    EXPECT_EQ(*ops[2].attribute(0x25), (Bytes{0xC8, 0xC1, 2, 0, 'A', '4'}));
    EXPECT_EQ(*ops[2].attribute(0x27), (Bytes{0xC8, 0xC1, 5, 0, 'P', 'l', 'a', 'i', 'n'}));
    EXPECT_EQ(*ops[2].attribute(0x26), (Bytes{0xC0, 1}));
    EXPECT_EQ(*ops[2].attribute(0x28), (Bytes{0xC0, 0}));
    // A custom page has no MediaSize keyword. It carries the size as two floats instead, 2100.0
    // and 2970.0.
    EXPECT_EQ(ops[12].attribute(0x25), nullptr);
    EXPECT_EQ(*ops[12].attribute(0x2F), (Bytes{0xD5, 0x00, 0x40, 0x03, 0x45, 0x00, 0xA0, 0x39, 0x45}));
    EXPECT_EQ(*ops[12].attribute(0x28), (Bytes{0xC0, 1}));
    EXPECT_EQ(*ops[12].attribute(0x26), (Bytes{0xC0, 4}));
    EXPECT_EQ(*ops[11].attribute(0x31), (Bytes{0xC1, 1, 0}));
    EXPECT_EQ(*ops[20].attribute(0x31), (Bytes{0xC1, 2, 0}));
    EXPECT_EQ(*ops[0].attribute(0x89), (Bytes{0xD1, 0x58, 0x02, 0x58, 0x02}));
    EXPECT_EQ(*ops[6].attribute(0x4C), (Bytes{0xD3, 100, 0, 200, 0}));

    // The images carry exactly the rows written.
    EXPECT_EQ(read_back_rows(ops, 8, 2, 300), job.image0);
    EXPECT_EQ(read_back_rows(ops, 18, 1, 132), job.image1);
}

#ifdef PXLINSPECT_BIN
TEST(SyntheticJob, InspectorAcceptsTheStreamAndListsItsOperators) {
    const Job job = write_synthetic_job();
    // A writable array, because mkstemp puts the real name in place of the X characters.
    char path[] = "/tmp/dravlin-synthetic-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, job.stream.data(), job.stream.size()), static_cast<ssize_t>(job.stream.size()));
    close(fd);

    const std::string command = std::string("'") + PXLINSPECT_BIN + "' --text '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) text.append(buffer, n);
    // Waits for the inspector to end and returns a wait status, which needs the macros below to
    // give the exit code.
    const int status = pclose(pipe);
    // Removed before the checks that follow, so that a failed ASSERT does not leave the file
    // behind.
    unlink(path);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;

    // Every operator on a line of its own, in the order written.
    const char* expected[] = {"BeginSession", "OpenDataSource", "BeginPage",     "PushGS",    "SetPageDefaultCTM",
                              "SetColorSpace", "SetCursor",     "BeginImage",    "ReadImage", "ReadImage",
                              "EndImage",      "EndPage",       "BeginPage",     "PushGS",    "SetPageDefaultCTM",
                              "SetColorSpace", "SetCursor",     "BeginImage",    "ReadImage", "EndImage",
                              "EndPage",       "CloseDataSource", "EndSession"};
    std::vector<std::string> operators;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        // The last line may lack a newline and then runs to the end of the text.
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        // On a line with nothing but blanks the search finds no position, and the erase empties
        // the line. Its first word is then empty and matches no operator.
        line.erase(0, line.find_first_not_of(" \t"));
        const std::string word = line.substr(0, line.find_first_of(" \t"));
        for (const char* name : expected)
            if (word == name) {
                operators.push_back(word);
                // Several names, such as ReadImage, stand in the list more than once. Without the
                // break, one line would be counted for each of them.
                break;
            }
        pos = eol + 1;
    }
    EXPECT_EQ(operators, std::vector<std::string>(std::begin(expected), std::end(expected))) << text;
    EXPECT_NE(text.find("MediaSize \"A4\""), std::string::npos) << text;
    // Each text ends in a newline, so the value must also end the line: PageCopies 2 would not
    // match PageCopies 20.
    for (const char* line : {"MediaType \"Plain\"\n", "MediaType \"Envelope\"\n", "Orientation eLandscapeOrientation\n",
                             "CustomMediaSize (2100.0, 2970.0)\n", "PageCopies 2\n", "@PJL EOJ\n",
                             "@PJL ENTER LANGUAGE=PCLXL\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " missing in\n" << text;
}
#endif

}  // namespace
}  // namespace dravlin

// The stream inspector against hand-made byte streams, built byte by byte
// (support/pxl_stream_builder.h) independent of the program's writer, so that
// the inspector can serve as the writer's oracle.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "pxlinspect/pxl_job.h"
#include "pxlinspect/pxl_reader.h"
#include "support/pxl_stream_builder.h"
#include "support/test_files.h"

namespace dravlin::pxlinspect {
namespace {

using test::StreamBuilder;

// Two PackBits rows of 8 bytes: a run of four 0x10 and a literal of four,
// then a run of eight 0x80.
const std::vector<uint8_t> kTwoRows = {0xFD, 0x10, 0x03, 0x20, 0x30, 0x40, 0x50, 0xF9, 0x80};

// One page with one 8 × 2 image in one block, pages copies 3.
StreamBuilder minimal_job() {
    StreamBuilder b;
    // The session is left open: a caller may append more pages and must call job_end itself to get
    // a complete stream. The 0xB2 operator is EndImage, which has to come before the page ends.
    b.job_start().page_start().begin_image(0, 0, 8, 2).read_image(0, 2, 1, kTwoRows).op(0xB2).end_page(3);
    return b;
}

using test::read_file;

struct Outcome {
    // Stays -1 when the inspector did not exit by itself, for instance when a signal ended it, so
    // it cannot be mistaken for a real exit status.
    int status = -1;
    std::string out, err;
};

// Runs the inspector with `args` on `stream`, given as a file argument, or on
// standard input when `args` ends in "-".
Outcome inspect(const test::TempFolder& dir, const std::vector<uint8_t>& stream, const std::string& args) {
    const std::string input = dir.path() + "/stream.bin";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the command below reads it.
    std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()),
                                                 static_cast<std::streamsize>(stream.size()));
    // Matching " -" with its space keeps an ordinary option from counting as a request for
    // standard input, and a lone "-" is covered by the second test.
    const bool from_stdin = args.ends_with(" -") || args == "-";
    // For "--summary -" the shell sees "--summary - < .../stream.bin", and for "--text" it sees
    // the path as a plain argument. Nothing is quoted, so the folder's path must hold no
    // characters that are special to the shell.
    const std::string command = std::string(PXLINSPECT_BIN) + " " + args + (from_stdin ? " < " : " ") + input +
                                " > " + dir.path() + "/out 2> " + dir.path() + "/err";
    Outcome run;
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_file(dir.path() + "/out");
    run.err = read_file(dir.path() + "/err");
    return run;
}

TEST(PxlInspect, ValidJobPassesAndPrintsItsItemsAsDocumented) {
    StreamBuilder b = minimal_job();
    // A second page: landscape, custom size, no image, no PageCopies.
    b.ubyte(0x28, 1).real32_xy(0x2F, 2100.0f, 2970.0f).ubyte(0x30, 2).op(0x43).op(0x44);
    b.job_end();

    test::TempFolder dir("pxlinspect_test");
    const Outcome text = inspect(dir, b.bytes, "--text");
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "");
    // The whole text is compared, so it also fixes the order: attributes are printed ahead of the
    // operator they belong to, just as they stand in the stream. The header's closing zero byte
    // appears as the four characters \x00.
    EXPECT_EQ(text.out,
              "<UEL>\n"
              "@PJL JOB MODE=PRINTER\n"
              "@PJL ENTER LANGUAGE=PCLXL\n"
              ") HP-PCL XL;3;0;Comment Copyright Hewlett-Packard Company 1989-1996\\x00\n"
              "Measure eInch\n"
              "UnitsPerMeasure (600, 600)\n"
              "ErrorReport eBackChAndErrPage\n"
              "BeginSession\n"
              "SourceType eDefaultDataSource\n"
              "DataOrg eBinaryLowByteFirst\n"
              "OpenDataSource\n"
              "Orientation ePortraitOrientation\n"
              "MediaSource eDefaultSource\n"
              "MediaType \"Plain\"\n"
              "MediaSize \"A4\"\n"
              "BeginPage\n"
              "PushGS\n"
              "SetPageDefaultCTM\n"
              "ColorSpace eGray\n"
              "SetColorSpace\n"
              "Point (0, 0)\n"
              "SetCursor\n"
              "ColorMapping eDirectPixel\n"
              "ColorDepth e8Bit\n"
              "SourceWidth 8\n"
              "SourceHeight 2\n"
              "DestinationSize (8, 2)\n"
              "BeginImage\n"
              "StartLine 0\n"
              "BlockHeight 2\n"
              "CompressMode eRLECompression\n"
              "ReadImage [9 bytes]\n"
              "EndImage\n"
              "PageCopies 3\n"
              "EndPage\n"
              "Orientation eLandscapeOrientation\n"
              "CustomMediaSize (2100.0, 2970.0)\n"
              "CustomMediaSizeUnits eTenthsOfAMillimeter\n"
              "BeginPage\n"
              "EndPage\n"
              "CloseDataSource\n"
              "EndSession\n"
              "<UEL>\n"
              "@PJL EOJ\n"
              "<UEL>\n");

    // The same bytes come through standard input this time. On page 2 the missing PageCopies
    // counts as one copy, the missing type and source are shown as "-", and without an image the
    // raster is 0x0.
    const Outcome summary = inspect(dir, b.bytes, "--summary -");
    EXPECT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(summary.out,
              "page 1: 8x2 raster, copies 3, media \"A4\", type \"Plain\", source eDefaultSource, "
              "orientation ePortraitOrientation, images 1\n"
              "page 2: 0x0 raster, copies 1, media (2100.0, 2970.0) eTenthsOfAMillimeter, type -, source -, "
              "orientation eLandscapeOrientation, images 0\n");
}

TEST(PxlInspect, AcceptsTheOtherLegalFormsOfHeaderArrayCountAndEmbeddedData) {
    // Stream header ended by a lone LF, a ubyte element count, 1-byte
    // embedded data length (FB), an unknown attribute and operator in a page.
    StreamBuilder b;
    // The header line carries version 2;1 and ends without the zero byte that the usual job start
    // has, and no PJL JOB line precedes it.
    b.uel().pjl("@PJL ENTER LANGUAGE=PCLXL").raw(") HP-PCL XL;2;1;x\n");
    b.ubyte(0x86, 0).uint16_xy(0x89, 600, 600).op(0x41).ubyte(0x88, 0).ubyte(0x82, 1).op(0x48);
    // C8 opens a ubyte array, and C0 02 gives its element count as a single byte instead of a
    // uint16, so "A4" is the whole MediaSize value.
    b.ubyte(0x28, 0).u8(0xC8).u8(0xC0).u8(2).raw("A4").id(0x25).op(0x43).ubyte(0x03, 1).op(0x6A);
    // Neither number has a name in the inspector. Both must be printed by their hex code further
    // down instead of making the job invalid.
    b.ubyte(0x9A, 7).op(0xBE);
    // FB is followed by a length of one byte, here 9, which must equal the size of kTwoRows
    // appended next; a longer row table would need this number changed too.
    b.begin_image(0, 0, 8, 2).uint16(0x6D, 0).uint16(0x63, 2).ubyte(0x65, 1).op(0xB1).u8(0xFB).u8(9);
    b.bytes.insert(b.bytes.end(), kTwoRows.begin(), kTwoRows.end());
    b.op(0xB2).op(0x44).job_end();

    const Stream stream = read_stream(b.bytes);
    // The check needs both the raw bytes and the items read from them, so the stream is read
    // first.
    const Job job = check_job(b.bytes, stream, false);
    ASSERT_FALSE(job.error) << job.error->offset << ": " << job.error->message;
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_EQ(job.pages[0].images.size(), 1u);

    test::TempFolder dir("pxlinspect_test");
    const Outcome text = inspect(dir, b.bytes, "--text");
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find(") HP-PCL XL;2;1;x\n"), std::string::npos);
    EXPECT_NE(text.out.find("MediaSize \"A4\"\n"), std::string::npos);
    EXPECT_NE(text.out.find("Attribute_0x9A 7\nOperator_0xBE\n"), std::string::npos);
}

// One kind of damage: builds a stream and returns the offset the inspector
// must name.
struct Damage {
    const char* name;
    // Appends the damaged stream to an empty builder and returns the offset of the fault, usually
    // taken from size() just before the faulty item is added.
    std::function<size_t(StreamBuilder&)> build;
    // Matched as a part of the inspector's message, so it need not be the full wording.
    const char* message;
};

// The table is a local static, built on the first call and shared afterwards, so the returned
// reference stays valid.
const std::vector<Damage>& damages() {
    static const std::vector<Damage> table = {
        {"bad UEL",
         [](StreamBuilder& b) {
             b.raw("\x1b%-12346X").pjl("@PJL ENTER LANGUAGE=PCLXL").header();
             // The wrong digit stands near the end of the sequence, yet the offset named is that
             // of its first byte, since the UEL is checked as a whole.
             return size_t{0};
         },
         "expected the UEL"},
        {"PJL line ended by LF alone",
         [](StreamBuilder& b) {
             b.uel().raw("@PJL JOB");
             // The offset is that of the LF itself, the place where a CR should stand.
             const size_t at = b.size();
             b.raw("\n@PJL ENTER LANGUAGE=PCLXL\r\n");
             return at;
         },
         "expected CR LF"},
        {"missing stream header",
         [](StreamBuilder& b) {
             b.uel().pjl("@PJL ENTER LANGUAGE=PCLXL");
             // The PJL part is complete, so the fault is the first byte after it: an attribute
             // value begins where the header's ")" is due.
             const size_t at = b.size();
             b.ubyte(0x86, 0).uint16_xy(0x89, 600, 600).op(0x41);
             return at;
         },
         "expected the PCL XL stream header"},
        {"unknown data type tag",
         [](StreamBuilder& b) {
             b.job_start();
             const size_t at = b.size();
             b.u8(0xC6).u8(0).id(0x28);
             return at;
         },
         "unknown data type tag 0xC6"},
        {"truncated attribute value",
         [](StreamBuilder& b) {
             b.job_start();
             // The tag promises two bytes and one follows. The offset is that of the tag, not of
             // the end of the stream where the bytes ran out.
             const size_t at = b.size();
             b.u8(0xC1).u8(0x58);
             return at;
         },
         "truncated uint16 value"},
        {"truncated array",
         [](StreamBuilder& b) {
             b.job_start().ubyte(0x28, 0);
             // The array claims five elements and holds two. The complete ubyte ahead of it shows
             // that the offset belongs to the broken value, not to the start of its attribute
             // list.
             const size_t at = b.size();
             b.u8(0xC8).u8(0xC1).le(5, 2).raw("A4");
             return at;
         },
         "truncated ubyte_array value"},
        {"embedded data length past the end",
         [](StreamBuilder& b) {
             b.job_start().page_start().begin_image(0, 0, 8, 2).uint16(0x6D, 0).uint16(0x63, 2).ubyte(0x65, 1);
             b.op(0xB1);
             // The offset is that of the FA tag, after the ReadImage operator. Its four-byte
             // length says 1000 while ten bytes follow.
             const size_t at = b.size();
             b.u8(0xFA).le(1000, 4).raw("0123456789");
             return at;
         },
         "embedded data of 1000 bytes runs past the end"},
        {"ReadImage StartLine gap",
         [](StreamBuilder& b) {
             b.job_start().page_start().begin_image(0, 0, 8, 4).read_image(0, 2, 1, kTwoRows);
             // The first block covers rows 0 and 1, so the next must start at 2. Block 3 + 1 row
             // would still end exactly at SourceHeight 4, which leaves the gap as the sole fault.
             const size_t at = b.size();
             b.read_image(3, 1, 0, std::vector<uint8_t>(8, 0));
             return at;
         },
         "StartLine 3: expected 2"},
        {"BlockHeight sum below SourceHeight",
         [](StreamBuilder& b) {
             b.job_start().page_start().begin_image(0, 0, 8, 3).read_image(0, 2, 1, kTwoRows);
             // Until EndImage another block could still supply the missing third row, so the
             // shortfall of 2 against 3 is reported at that operator and not at the block.
             const size_t at = b.size();
             b.op(0xB2).end_page(1).job_end();
             return at;
         },
         "add up to SourceHeight 3"},
        {"BlockHeight past SourceHeight",
         [](StreamBuilder& b) {
             b.job_start().page_start().begin_image(0, 0, 8, 1).uint16(0x6D, 0);
             // The offset is that of the BlockHeight attribute, behind StartLine. With a
             // SourceHeight of 1 and a start at 0, just one row is left, hence the range "1 to 1".
             const size_t at = b.size();
             b.uint16(0x63, 2).ubyte(0x65, 1).op(0xB1).data(kTwoRows);
             return at;
         },
         "BlockHeight 2 at StartLine 0: expected 1 to 1"},
        {"PackBits row decoding too long",
         [](StreamBuilder& b) {
             b.job_start().page_start().begin_image(0, 0, 8, 2);
             // The 20 bytes are two uint16 attributes of 5, a ubyte attribute of 4, the operator,
             // and the data's tag with its four-byte length. The first packet FD 10 repeats 257 -
             // 253 = 4 times and FB repeats 257 - 251 = 6 times, so 4 + 6 passes the row width of
             // 8.
             const size_t at = b.size() + 20 + 2;  // ReadImage header, then the second packet
             b.read_image(0, 2, 1, {0xFD, 0x10, 0xFB, 0x20, 0xF9, 0x80});
             return at;
         },
         "run packet of 6 bytes after 4 decodes the row past its 8 bytes"},
        {"PackBits row decoding too short",
         [](StreamBuilder& b) {
             b.job_start().page_start().begin_image(0, 0, 8, 2);
             // The seven bytes decode to a run of four and a literal of four, which fill row 0
             // exactly. Row 1 finds no data at all, so the fault lies right behind them.
             const size_t at = b.size() + 20 + 7;  // the end of the block's data
             b.read_image(0, 2, 1, {0xFD, 0x10, 0x03, 0x20, 0x30, 0x40, 0x50});
             return at;
         },
         "image row 1 (row 1 of the ReadImage block): data ends after 0 of the row's 8 bytes"},
        {"PackBits block far too short for its row width",
         [](StreamBuilder& b) {
             // SourceWidth 0xFFFFFFF0 as uint32: a row of 4 GiB that 9 bytes
             // cannot fill, rejected before a row buffer of that size is made.
             b.job_start().page_start().sint16_xy(0x4C, 0, 0).op(0x6B).ubyte(0x64, 0).ubyte(0x62, 2);
             // The C2 and D2 tags are written by hand as uint32 forms, because a width of
             // 0xFFFFFFF0 does not fit in 16 bits. A PackBits packet yields at most 128 bytes, so
             // nine bytes of data stay far below one such row.
             b.u8(0xC2).le(0xFFFFFFF0u, 4).id(0x6C).uint16(0x6B, 1);
             b.u8(0xD2).le(0xFFFFFFF0u, 4).le(1, 4).id(0x67).op(0xB0);
             const size_t at = b.size() + 20;  // the ReadImage header, then the data
             b.read_image(0, 1, 1, kTwoRows);
             return at;
         },
         "9 bytes of embedded data cannot hold one PackBits row of 4294967280 bytes"},
        {"PackBits data left over",
         [](StreamBuilder& b) {
             b.job_start().page_start().begin_image(0, 0, 8, 2);
             // The fault starts after the nine bytes that fill both rows. The added 00 42 is
             // itself a valid literal packet of one byte, so it is refused for being surplus and
             // not for being malformed.
             const size_t at = b.size() + 20 + kTwoRows.size();
             std::vector<uint8_t> d = kTwoRows;
             d.push_back(0x00);
             d.push_back(0x42);
             b.read_image(0, 2, 1, d);
             return at;
         },
         "2 bytes of embedded data left over"},
        {"uncompressed block with pads that do not add up",
         [](StreamBuilder& b) {
             b.job_start().page_start().begin_image(0, 0, 6, 2).uint16(0x6D, 0).uint16(0x63, 2).ubyte(0x65, 0);
             // Uncompressed rows are padded to a multiple of four bytes, so a width of 6 takes 8
             // and two rows take 16. The 12 bytes given would fit if rows had no padding. The
             // offset is that of the ReadImage operator.
             const size_t at = b.size();
             b.op(0xB1).data(std::vector<uint8_t>(12, 0));
             return at;
         },
         "eNoCompression block of 2 rows of 8 bytes needs 16 bytes of data, it has 12"},
        {"BeginImage without DestinationSize",
         [](StreamBuilder& b) {
             b.job_start().page_start().sint16_xy(0x4C, 0, 0).op(0x6B);
             b.ubyte(0x64, 0).ubyte(0x62, 2).uint16(0x6C, 8).uint16(0x6B, 2);
             // A missing attribute has no place of its own in the stream, so the offset is that of
             // the operator that needs it.
             const size_t at = b.size();
             b.op(0xB0);
             return at;
         },
         "BeginImage needs the attribute DestinationSize"},
        {"ReadImage without CompressMode",
         [](StreamBuilder& b) {
             b.job_start().page_start().begin_image(0, 0, 8, 2).uint16(0x6D, 0).uint16(0x63, 2);
             const size_t at = b.size();
             b.op(0xB1).data(kTwoRows);
             return at;
         },
         "ReadImage needs the attribute CompressMode"},
        {"EndPage without BeginPage",
         [](StreamBuilder& b) {
             b.job_start();
             // PageCopies takes five bytes: the uint16 tag, two bytes of value, the attribute tag
             // and its id. The error belongs to the operator behind them.
             const size_t at = b.size() + 5;  // the operator after PageCopies
             b.end_page(1).job_end();
             return at;
         },
         "EndPage without BeginPage"},
        {"missing EndSession",
         [](StreamBuilder& b) {
             b.job_start().page_start().end_page(1).op(0x49);
             // Operator 0x49 closes the data source and 0x42, which would end the session, is left
             // out, so the UEL is the first thing out of place.
             const size_t at = b.size();
             b.uel().pjl("@PJL EOJ").uel();
             return at;
         },
         "expected EndSession before the UEL"},
        {"missing trailer",
         [](StreamBuilder& b) {
             b.job_start().page_start().end_page(1).op(0x49).op(0x42);
             // Nothing follows EndSession, so the offset equals the length of the stream, one past
             // its last byte.
             return b.size();
         },
         "stream ends inside the PCL XL part"},
        {"trailer without EOJ",
         [](StreamBuilder& b) {
             b.job_start().page_start().end_page(1).op(0x49).op(0x42).uel();
             // The first UEL leaves PCL XL correctly; the second stands where the EOJ line is due
             // and is the one named.
             const size_t at = b.size();
             b.uel();
             return at;
         },
         "expected \"@PJL EOJ\" before the closing UEL"},
    };
    return table;
}

TEST(PxlInspect, RejectsEachKindOfDamageNamingItsOffset) {
    test::TempFolder dir("pxlinspect_test");
    // Every damage is checked twice, through the library calls and through the command, so that
    // the error's path to standard error and to the exit status is covered as well.
    for (const Damage& damage : damages()) {
        SCOPED_TRACE(damage.name);
        StreamBuilder b;
        const size_t offset = damage.build(b);

        const Stream stream = read_stream(b.bytes);
        const Job job = check_job(b.bytes, stream, true);
        // Must come before the error is dereferenced. A failure here leaves the whole test, so the
        // kinds of damage later in the table are then not tried.
        ASSERT_TRUE(job.error);
        EXPECT_EQ(job.error->offset, offset) << job.error->message;
        EXPECT_NE(job.error->message.find(damage.message), std::string::npos) << job.error->message;

        const Outcome run = inspect(dir, b.bytes, "");
        EXPECT_EQ(run.status, 1);
        // The " (" after the number keeps a search for offset 12 from being satisfied by offset
        // 123.
        EXPECT_NE(run.err.find("offset " + std::to_string(offset) + " ("), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(damage.message), std::string::npos) << run.err;
    }
}

TEST(PxlInspect, PgmHoldsTheDecodedBandsOnWhite) {
    // Band one: 8 × 2 at (0, 0), PackBits. Band two: 8 × 2 at (4, 2),
    // uncompressed, so the page is 12 × 4 with white right of band one and
    // left of band two.
    const std::vector<uint8_t> raw = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    StreamBuilder b;
    b.job_start().page_start();
    b.begin_image(0, 0, 8, 2).read_image(0, 2, 1, kTwoRows).op(0xB2);
    // The second band comes in two blocks of one row each, so the decoder has to place the second
    // block by its StartLine and not at the top of the image.
    b.begin_image(4, 2, 8, 2).read_image(0, 1, 0, {raw.begin(), raw.begin() + 8});
    b.read_image(1, 1, 0, {raw.begin() + 8, raw.end()}).op(0xB2);
    b.end_page(1).job_end();

    test::TempFolder dir("pxlinspect_test");
    const Outcome run = inspect(dir, b.bytes, "--pgm " + dir.path() + "/pgm");
    ASSERT_EQ(run.status, 0) << run.err;
    // The page's size comes from its images: 4 + 8 = 12 wide and 2 + 2 = 4 high.
    std::string expected = "P5\n12 4\n255\n";
    const uint8_t pixels[4][12] = {
        {0x10, 0x10, 0x10, 0x10, 0x20, 0x30, 0x40, 0x50, 255, 255, 255, 255},
        {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 255, 255, 255, 255},
        {255, 255, 255, 255, 1, 2, 3, 4, 5, 6, 7, 8},
        {255, 255, 255, 255, 9, 10, 11, 12, 13, 14, 15, 16},
    };
    // The array's rows lie without gaps, as the binary PGM format wants them, so its 48 bytes can
    // be appended in one go.
    expected.append(reinterpret_cast<const char*>(pixels), sizeof pixels);
    EXPECT_EQ(read_file(dir.path() + "/pgm/page-1.pgm"), expected);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/pgm/page-2.pgm"));
}

// An image whose right edge lies past 2^32 makes a page too large for a
// raster, not one whose width wrapped round to 1.
TEST(PxlInspect, PageExtentPast32BitsIsTooLargeForARaster) {
    Page page;
    Image image;
    // The extent is 2147483647 + 2147483650 = 4294967297, or 0x100000001, which 32 bits would cut
    // down to 1. The width must be summed in 64 bits for the size check to see it.
    image.x = INT32_MAX;
    image.width = 0x80000002u;
    image.height = 1;
    page.images.push_back(image);
    EXPECT_EQ(page.raster_width(), uint64_t{0x100000001});
    // An extent too large is reported by an empty optional, so a caller has to test the result
    // before using it.
    EXPECT_FALSE(page_raster(page).has_value());
}

TEST(PxlInspect, PngIsWrittenPerPage) {
    StreamBuilder b = minimal_job();
    b.ubyte(0x28, 0).text(0x25, "A4").op(0x43).op(0x44);  // a page without images
    b.job_end();
    test::TempFolder dir("pxlinspect_test");
    const Outcome run = inspect(dir, b.bytes, "--png " + dir.path() + "/png");
    ASSERT_EQ(run.status, 0) << run.err;
    // Signature, then the IHDR chunk with width and height (big-endian).
    const std::string signature = "\x89PNG\r\n\x1a\n";
    const std::string first = read_file(dir.path() + "/png/page-1.png");
    ASSERT_TRUE(first.starts_with(signature));
    // The signature takes 8 bytes, and the chunk's length and type 4 each, so width and height are
    // the 8 bytes from 16 on. The explicit length keeps the zero bytes of the expected string.
    EXPECT_EQ(first.substr(16, 8), std::string("\0\0\0\x08\0\0\0\x02", 8));
    const std::string second = read_file(dir.path() + "/png/page-2.png");
    ASSERT_TRUE(second.starts_with(signature));
    // A page without images has an extent of 0 x 0, which a PNG cannot express, so the smallest
    // valid picture stands for it.
    EXPECT_EQ(second.substr(16, 8), std::string("\0\0\0\x01\0\0\0\x01", 8));  // one white pixel
}

// Exit status of the inspector run with `args` alone, standard input empty.
int exit_status(const std::string& args) {
    // Standard output is redirected first and standard error is then pointed at the same place;
    // the other order would let the error text through to the test's own output.
    const std::string command = std::string(PXLINSPECT_BIN) + " " + args + " < /dev/null > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PxlInspect, UsageErrorsAndHelp) {
    test::TempFolder dir("pxlinspect_test");
    EXPECT_EQ(exit_status("--bogus"), 2);
    EXPECT_EQ(exit_status("--pgm"), 2);
    EXPECT_EQ(exit_status("a b"), 2);
    // A file that cannot be opened counts as a usage error, 2, while input that was read and found
    // invalid gives 1, as the empty stream below does.
    EXPECT_EQ(exit_status(dir.path() + "/no-such-file"), 2);
    EXPECT_EQ(exit_status("-"), 1);  // an empty stream lacks its UEL
    EXPECT_EQ(exit_status("--version"), 0);
    StreamBuilder b = minimal_job();
    b.job_end();
    // Run through inspect, because exit_status throws the output away and the help text has to be
    // looked at.
    const Outcome help = inspect(dir, b.bytes, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
}

}  // namespace
}  // namespace dravlin::pxlinspect

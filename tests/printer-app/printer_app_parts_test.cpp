// The printer application's parts on their own: the stream it writes from
// grey rows, the job settings it makes of a job's attributes, and the
// driver chosen by a device's IEEE 1284 ID.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "printer-app/driver.h"
#include "printer-app/job_request.h"
#include "printer-app/raster_stream.h"
#include "pxlinspect/pxl_job.h"
#include "pxlinspect/pxl_reader.h"
#include "convert/paper.h"

namespace dravlin::printer_app {
namespace {

// A stream of the pages `rows` gives (each page's rows, `width` bytes
// each) on A4, read back by the inspector with its pixels.
pxlinspect::Job write_and_read(const std::vector<std::vector<std::vector<uint8_t>>>& pages, size_t width,
                               std::string* bytes) {
    JobSettings settings;
    // The title and owner set here come out as the DOCU and OWNR lines of the PJL header, which
    // the first test looks for in the raw bytes.
    settings.szDocName = u"picture.png";
    settings.szOwnerName = u"ann";
    settings.wCopies = 1;
    const auto a4 = page_for_paper(*find_ppd_paper("A4"), 0);
    // The sink appends to the caller's string and reports success. The string has to be empty on
    // entry, since the whole of it is read back as one stream, and it must outlive the
    // RasterStream, which writes through this pointer.
    RasterStream stream(settings, [bytes](const void* data, size_t size) {
        bytes->append(static_cast<const char*>(data), size);
        return true;
    });
    // The calls must keep this order: begin_page, the page's rows from the top down, end_page, and
    // one end_job after the last page. The bytes are a whole stream only after end_job, so nothing
    // is read back before it.
    for (size_t p = 0; p < pages.size(); ++p) {
        stream.begin_page(a4, static_cast<int32_t>(p));
        for (const std::vector<uint8_t>& row : pages[p]) {
            // add_row is told `width`, not the row's own size, so a shorter row would be read past
            // its end.
            EXPECT_EQ(row.size(), width);
            stream.add_row(row.data(), width);
        }
        stream.end_page();
    }
    stream.end_job();
    EXPECT_FALSE(stream.failed());
    // The span is a view of the caller's string; the string must not change while the inspector
    // reads through it.
    const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    const pxlinspect::Stream read = pxlinspect::read_stream(span);
    EXPECT_FALSE(read.error);
    return pxlinspect::check_job(span, read, true);
}

TEST(RasterStream, RowsBecomeThePagesPixelsInBandsOfTheProgramsKind) {
    // Rows wider than the A4 raster (4960) are cut, narrower ones made up
    // with white; rows past its height dropped, missing ones white.
    const size_t width = 5000;
    // 5000 columns are 40 more than the raster's 4960, and 7300 rows are 132 more than its 7168,
    // so this page is cut at both its right and bottom edges.
    std::vector<std::vector<uint8_t>> page(7300, std::vector<uint8_t>(width, 255));
    // Each row gets one mark on white, seven columns further right than the last and wrapping at
    // 5000: row 10 has value 10 at column 70, row 715 has 115 at column 5. Values stay below 200,
    // so a mark cannot pass for white, and a shifted or lost row shows up.
    for (size_t y = 0; y < page.size(); ++y) page[y][(y * 7) % width] = static_cast<uint8_t>(y % 200);
    std::vector<std::vector<uint8_t>> short_page(100, std::vector<uint8_t>(width, 0));
    std::string bytes;
    const pxlinspect::Job job = write_and_read({page, short_page}, width, &bytes);
    ASSERT_FALSE(job.error) << job.error->message;
    ASSERT_EQ(job.pages.size(), 2u);
    EXPECT_NE(bytes.find("@PJL SET JOBATTR=\"DOCU:picture.png\"\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("@PJL SET JOBATTR=\"OWNR:ann\"\r\n"), std::string::npos);
    for (const pxlinspect::Page& p : job.pages) {
        EXPECT_EQ(p.copies, 1u);
        // 512-row bands: 7168 rows make 14 of them.
        ASSERT_EQ(p.images.size(), 14u);
        for (const pxlinspect::Image& image : p.images) EXPECT_EQ(image.width, 4960u);
    }
    const auto first = pxlinspect::page_raster(job.pages[0]);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->width, 4960u);
    ASSERT_EQ(first->height, 7168u);
    for (size_t y = 0; y < first->height; ++y) {
        const uint8_t* row = first->pixels.data() + y * first->width;
        // This is the same formula the page was drawn with. A mark in columns 4960 to 4999 was cut
        // off: row 708 still has its mark at 4956, while row 709's, at 4963, is gone and is not
        // looked for.
        const size_t x = (y * 7) % width;
        if (x < first->width) {
            ASSERT_EQ(row[x], y % 200) << "row " << y;
        }
        // The pixel after the mark must be white, which catches a smeared or doubled one. The
        // remainder keeps the index inside the raster: a mark in the last column, 4959, is checked
        // against column 0.
        ASSERT_EQ(row[(x + 1) % first->width], 255) << "row " << y;
    }
    const auto second = pxlinspect::page_raster(job.pages[1]);
    ASSERT_TRUE(second);
    // Row 99 is the last of the 100 black rows given, and row 100 the first one the stream has to
    // make up itself, so an error of one row either way fails here.
    EXPECT_EQ(second->pixels[99 * second->width + 10], 0);
    EXPECT_EQ(second->pixels[100 * second->width + 10], 255);
}

TEST(RasterStream, AFailedWriteStopsTheStream) {
    int calls = 0;
    // The sink takes two writes and refuses the third. As failed() is expected right after
    // begin_page, opening a page must already write at least three times.
    RasterStream stream(JobSettings{}, [&calls](const void*, size_t) { return ++calls < 3; });
    stream.begin_page(page_for_paper(*find_ppd_paper("Letter"), 0), 0);
    EXPECT_TRUE(stream.failed());
    const int after = calls;
    std::vector<uint8_t> row(stream.width(), 0);
    // 1000 rows are more than one 512-row band, so a stream that still wrote would have had a full
    // band to send and the count of calls would have grown.
    for (int y = 0; y < 1000; ++y) stream.add_row(row.data(), row.size());
    stream.end_page();
    stream.end_job();
    EXPECT_EQ(calls, after);
}

struct DeviceIdCase {
    const char* id;
    bool pclxl;
};

TEST(PrinterDriver, IsChosenForDevicesWhoseCommandSetsNamePclxl) {
    // The ID's keys may be short or long, its values in either case and padded with blanks, and
    // the last semicolon may be left out. What counts is a whole entry of the command set: PCLXLX
    // is another name, and PCLXL as maker, model or description proves nothing.
    const DeviceIdCase cases[] = {
        {"MFG:Acme;MDL:Laser 1;CMD:PJL,PCLXL,PCL;CLS:PRINTER;", true},
        {"MFG:Acme;CMD: PJL , pclxl ;", true},
        {"MANUFACTURER:Acme;COMMAND SET:PCLXL;MODEL:X;", true},
        {"CMD:PCLXL", true},
        {"MFG:Acme;CMD:PJL,PCL,POSTSCRIPT;", false},
        {"MFG:Acme;CMD:PJL,PCLXLX;", false},
        {"MFG:PCLXL;MDL:PCLXL;CMD:PCL;", false},
        {"DES:PCLXL printer;CMD:;", false},
        {"", false},
    };
    for (const DeviceIdCase& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(device_id_speaks_pclxl(c.id), c.pclxl);
        const char* driver = autoadd_driver("", "usb://Acme/Laser", c.id, nullptr);
        // The null test comes first because strcmp may not be given the null that stands for no
        // driver. Comparing the result with c.pclxl checks both ways: the driver is offered to
        // devices that speak PCL XL and withheld from the rest.
        EXPECT_EQ(driver != nullptr && std::strcmp(driver, kDriverName) == 0, c.pclxl);
    }
    EXPECT_FALSE(device_id_speaks_pclxl(nullptr));
}

TEST(JobRequest, TheJobsAttributesBecomeXps2pxlsOptions) {
    IppJob job;
    job.name = "report";
    job.user = "ann";
    job.copies = 3;
    job.sides = "two-sided-short-edge";
    job.media = "na_legal_8.5x14in";
    // Sizes are in hundredths of a millimetre: 21590 by 35560 is 215.9 by 355.6 mm, the 8.5 by 14
    // inches of the media name.
    job.media_width = 21590;
    job.media_length = 35560;
    job.media_source = "tray-3";
    job.media_type = "envelope";
    // In IPP, print-quality 3 is draft, 4 normal and 5 high; draft is what turns econo on below.
    job.quality = 3;
    job.first_page = 2;
    job.last_page = 5;
    std::string error;
    const auto request = document_request(job, &error);
    ASSERT_TRUE(request) << error;
    const JobOptions& o = request->job;
    EXPECT_EQ(o.copies, 3);
    // The job above says nothing of collation, so this is what comes of IppJob's default. The
    // names become numbers: the short edge is duplex 1, tray-3 is tray 2 and envelope is media 3.
    EXPECT_TRUE(o.collate);
    EXPECT_EQ(o.duplex, 1);
    ASSERT_EQ(o.paper.kind, PaperChoice::Kind::Named);
    EXPECT_EQ(o.paper.named->ppd_keyword, "Legal");
    EXPECT_EQ(o.tray, 2);
    EXPECT_EQ(o.media, 3);
    EXPECT_TRUE(o.econo);
    EXPECT_EQ(o.title, "report");
    EXPECT_EQ(o.owner, "ann");
    ASSERT_TRUE(request->pages);
    EXPECT_EQ(request->pages->ranges_text(), "2-5");
    EXPECT_EQ(request->fit, ConversionRequest::Fit::Cut);
    EXPECT_TRUE(request->layout.empty());
}

struct ScalingCase {
    const char* scaling;
    int orientation;
    std::map<std::string, std::string> layout;  // what the sheet layout is asked
};

TEST(JobRequest, ScalingAndOrientationGoToTheSheetLayout) {
    const ScalingCase cases[] = {
        {"", 0, {}},
        {"none", 3, {{"print-scaling", "none"}, {"orientation-requested", "3"}}},
        {"auto", 0, {{"print-scaling", "auto"}}},
        {"auto-fit", 0, {{"print-scaling", "auto-fit"}}},
        {"fit", 0, {{"print-scaling", "fit"}}},
        {"fill", 4, {{"print-scaling", "fill"}, {"orientation-requested", "4"}}},
        {"", 5, {{"orientation-requested", "5"}}},
        {"", 7, {}},
    };
    for (const ScalingCase& c : cases) {
        SCOPED_TRACE(std::string(c.scaling) + " " + std::to_string(c.orientation));
        IppJob job;
        job.scaling = c.scaling;
        job.orientation = c.orientation;
        std::string error;
        const auto request = document_request(job, &error);
        ASSERT_TRUE(request) << error;
        EXPECT_EQ(request->layout, c.layout);
        // The fit stays Cut even when the job asks for fit or fill: scaling is handed on in the
        // layout alone, so a page is not scaled a second time by the conversion.
        EXPECT_EQ(request->fit, ConversionRequest::Fit::Cut);
    }
}

struct PaperCase {
    const char* media;
    int width, length;  // hundredths of a millimetre
    const char* named;  // the table's paper, or null for a custom size
    int32_t custom_width, custom_height;  // tenths
    bool taken;
};

TEST(JobRequest, PapersAreTheTablesOrCustomSizesWithinItsLimits) {
    // The size decides, not the name: a custom 210x297mm is found to be the table's A4. Other
    // sizes go from hundredths to tenths of a millimetre, 7620 becoming 762. A width of 76.2 mm is
    // taken and one of 70 mm refused, and so is ledger at 279.4 by 431.8 mm.
    const PaperCase cases[] = {
        {"iso_a5_148x210mm", 14800, 21000, "A5", 0, 0, true},
        {"iso_a4_210x297mm", 21000, 29700, "A4", 0, 0, true},
        {"custom_210x297mm_210x297mm", 21000, 29700, "A4", 0, 0, true},
        {"custom_150x200mm_150x200mm", 15000, 20000, nullptr, 1500, 2000, true},
        {"custom_76.2x127mm", 7620, 12700, nullptr, 762, 1270, true},
        {"custom_220.8x355.6mm", 22080, 35560, nullptr, 2208, 3556, true},
        {"custom_70x127mm", 7000, 12700, nullptr, 0, 0, false},
        {"na_ledger_11x17in", 27940, 43180, nullptr, 0, 0, false},
    };
    for (const PaperCase& c : cases) {
        SCOPED_TRACE(c.media);
        IppJob job;
        job.media = c.media;
        job.media_width = c.width;
        job.media_length = c.length;
        std::string error;
        const auto request = document_request(job, &error);
        ASSERT_EQ(request.has_value(), c.taken) << error;
        if (!c.taken) {
            EXPECT_NE(error.find("no paper"), std::string::npos) << error;
            continue;
        }
        const PaperChoice& paper = request->job.paper;
        if (c.named) {
            ASSERT_EQ(paper.kind, PaperChoice::Kind::Named);
            EXPECT_EQ(paper.named->ppd_keyword, c.named);
        } else {
            ASSERT_EQ(paper.kind, PaperChoice::Kind::Custom);
            EXPECT_EQ(paper.custom.width, c.custom_width);
            EXPECT_EQ(paper.custom.height, c.custom_height);
        }
    }
}

TEST(JobRequest, ValuesOutsideThePrintersAreRefused) {
    // Each case is a change made to an otherwise default job and the words its error must hold.
    // Lambdas without captures turn into plain function pointers, which is what the pair stores.
    for (const auto& [set, said] : std::vector<std::pair<void (*)(IppJob&), const char*>>{
             {[](IppJob& j) { j.media_type = "photographic"; }, "media-type photographic"},
             {[](IppJob& j) { j.media_source = "tray-9"; }, "media-source tray-9"},
             {[](IppJob& j) { j.copies = 0; }, "copies 0"},
         }) {
        // A new job for each case, so that its refusal comes from the one value changed.
        IppJob job;
        set(job);
        std::string error;
        EXPECT_FALSE(document_request(job, &error));
        EXPECT_NE(error.find(said), std::string::npos) << error;
    }
}

TEST(JobRequest, APicturesPageTakesItsOwnSizeWhenTheJobNamesNoPaper) {
    IppJob job;
    std::string error;
    // 10160 by 15240 hundredths of a millimetre come out as 1016 by 1524 tenths, under the custom
    // paper's ID because the job names no paper.
    const auto photo = raster_page(job, 10160, 15240, &error);  // 4 x 6 in
    ASSERT_TRUE(photo) << error;
    EXPECT_EQ(photo->dmPaperSize, kCustomPaperId);
    EXPECT_EQ(photo->width, 1016);
    EXPECT_EQ(photo->height, 1524);
    job.media = "na_letter_8.5x11in";
    job.media_width = 21590;
    job.media_length = 27940;
    // The picture's size is the same as before, but now the job names Letter, and the job's paper
    // wins over the picture's.
    const auto letter = raster_page(job, 10160, 15240, &error);
    ASSERT_TRUE(letter) << error;
    EXPECT_EQ(letter->dmPaperSize, find_ppd_paper("Letter")->dmPaperSize);
    const auto settings = raster_settings(job, &error);
    ASSERT_TRUE(settings) << error;
    EXPECT_EQ(settings->wCopies, 1);
}

}  // namespace
}  // namespace dravlin::printer_app

// Documents that MuPDF reads only in part, and how the front ends tell of
// them: a PDF file that needs a password is refused, one MuPDF had to
// repair (cut short) is warned of, or fails the filter that reads
// pdftopdf's output, and the filters name the document by the job's title,
// never by the spool file the scheduler hands them.

#if defined(XPS2PXL_BIN) && defined(XPSTOPXL_BIN) && defined(PDFTOPXL_BIN)

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pdf_file.h"
#include "support/command_run.h"
#include "support/test_files.h"

namespace dravlin {
namespace {

namespace fs = std::filesystem;
using test::Outcome;

class DamagedInput : public test::CommandTest {
protected:
    // A PDF file of three Letter pages, written by the project's writer.
    fs::path plain_pdf() {
        const fs::path path = root_ / "plain.pdf";
        if (!fs::exists(path)) std::ofstream(path, std::ios::binary) << pdf::document({{612, 792}, {612, 792}, {612, 792}});
        return path;
    }

    // The plain file encrypted so that it opens only with the password "user".
    fs::path locked_pdf() {
        const fs::path path = root_ / "locked.pdf";
        const Outcome r = run("/usr/bin/mutool", {"clean", "-E", "aes-256", "-U", "user", "-O", "owner",
                                                  plain_pdf().string(), path.string()});
        EXPECT_TRUE(r.exited(0)) << r.err;
        return path;
    }

    // The plain file's first half: what is left when its writer dies.
    fs::path cut_pdf() {
        const fs::path path = root_ / "cut.pdf";
        const std::string whole = test::read_file(plain_pdf());
        std::ofstream(path, std::ios::binary) << whole.substr(0, whole.size() / 2);
        return path;
    }

    // A filter run as the scheduler runs it: job 7 of "someone", titled
    // `title`, from `file` (standard input when empty, then fed `in`).
    Outcome filter(const char* program, const std::string& title, const std::string& file, const fs::path& in = {}) {
        std::vector<std::string> args = {"7", "someone", title, "1", ""};
        if (!file.empty()) args.push_back(file);
        return run(program, args, in);
    }
};

TEST_F(DamagedInput, APdfThatNeedsAPasswordIsRefused) {
    const fs::path locked = locked_pdf();
    const Outcome direct = xps2pxl({locked.string(), "-o", output().string()});
    EXPECT_TRUE(direct.exited(1)) << direct.err;
    EXPECT_NE(direct.err.find("xps2pxl: " + locked.string() + " needs a password to be read: it cannot be printed"),
              std::string::npos)
        << direct.err;
    EXPECT_FALSE(fs::exists(output()));
    const Outcome laid_out = filter(PDFTOPXL_BIN, "Payslip", "", locked);
    EXPECT_TRUE(laid_out.exited(1)) << laid_out.err;
    EXPECT_TRUE(test::has_line(laid_out.err, "ERROR: \"Payslip\" needs a password to be read: it cannot be printed"))
        << laid_out.err;
    EXPECT_TRUE(laid_out.out.empty());
}

// A PDF file cut in half still opens (MuPDF rebuilds its table of
// objects), with pages missing or blank: xps2pxl prints it with a warning;
// the filter that reads what pdftopdf wrote, always whole, fails the job
// before anything is printed; given as a file, the filter warns.
TEST_F(DamagedInput, APdfCutShortIsNamed) {
    const fs::path cut = cut_pdf();
    const std::string warning = " is damaged or cut short: MuPDF had to repair it to read it, and pages may be "
                                "missing or blank";
    const Outcome direct = xps2pxl({cut.string(), "-o", output().string()});
    EXPECT_TRUE(direct.exited(0)) << direct.err;
    EXPECT_TRUE(test::has_line(direct.err, "xps2pxl: warning: " + cut.string() + warning)) << direct.err;
    const Outcome piped = filter(PDFTOPXL_BIN, "Minutes", "", cut);
    EXPECT_TRUE(piped.exited(1)) << piped.err;
    EXPECT_TRUE(test::has_line(piped.err, "ERROR: \"Minutes\"" + warning +
                                              " (the laid-out document pdftopdf handed on is incomplete)"))
        << piped.err;
    EXPECT_TRUE(piped.out.empty());
    EXPECT_TRUE(test::lines_starting(piped.err, "PAGE:").empty()) << piped.err;
    const Outcome named = filter(PDFTOPXL_BIN, "Minutes", cut.string());
    EXPECT_TRUE(named.exited(0)) << named.err;
    EXPECT_TRUE(test::has_line(named.err, "WARNING: \"Minutes\"" + warning)) << named.err;
    // The whole file has nothing to be warned of.
    const Outcome whole = xps2pxl({plain_pdf().string(), "-o", output().string()});
    EXPECT_TRUE(whole.exited(0)) << whole.err;
    EXPECT_EQ(whole.err.find("warning"), std::string::npos) << whole.err;
}

// The filters' messages name the document by its title, as the user knows
// it: never by the spool file. A title cannot start a message line of its
// own, and one without letters gives a name all the same.
TEST_F(DamagedInput, TheFiltersNameTheDocumentByItsTitle) {
    const fs::path spool = root_ / "d00072-001";
    std::ofstream(spool, std::ios::binary) << std::string("PK\x03\x04", 4) << "not a package";
    struct Case {
        std::string title;
        std::string named;
    };
    const Case cases[] = {
        {"Quarterly report.xps", "\"Quarterly report.xps\""},
        {"evil\nPAGE: 99 1\rERROR: x", "\"evil PAGE: 99 1 ERROR: x\""},
        {"", "the job's document"},
        {std::string(150, 'a'), "\"" + std::string(100, 'a') + "...\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const Outcome r = filter(XPSTOPXL_BIN, c.title, spool.string());
        EXPECT_TRUE(r.exited(1)) << r.err;
        EXPECT_TRUE(test::has_line(r.err, "ERROR: " + c.named + " is not a readable XPS document "
                                                                "(cannot find end of central directory)"))
            << r.err;
        EXPECT_EQ(r.err.find("d00072"), std::string::npos) << r.err;
        EXPECT_TRUE(test::lines_starting(r.err, "PAGE:").empty()) << r.err;
    }
}

}  // namespace
}  // namespace dravlin

#endif  // XPS2PXL_BIN && XPSTOPXL_BIN && PDFTOPXL_BIN

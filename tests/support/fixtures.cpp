/*
 * Writes small test documents on demand and locates the real ones of the corpus. A request to
 * fixture() looks in a map of paths already made; on a miss, make() composes the bytes in memory
 * with the XPS, ZIP and PDF helpers, and the result is written to a temporary folder and
 * remembered. The map, folder and mutex are static inside fixture(), and the lock is held while
 * make() runs. The corpus functions keep no state: they read the environment and the folder afresh
 * on each call.
 */
#include "support/fixtures.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/test_files.h"
#include "decimal.h"
#include "pdf_file.h"
#include "xps_package.h"

namespace dravlin::test {

namespace {

// A page of w x h units with ink on it: a frame, a grey scale, a filled
// circle and crossing lines, all in proportion to the page.
xps::Page drawing(double w, double h) {
    // Closed path data for a rectangle, from its top left corner and its size.
    const auto rect = [](double x, double y, double rw, double rh) {
        return "M " + decimal(x) + "," + decimal(y) + " L " + decimal(x + rw) + "," + decimal(y) + " L " +
               decimal(x + rw) + "," + decimal(y + rh) + " L " + decimal(x) + "," + decimal(y + rh) + " Z";
    };
    std::string b = "<Path Stroke=\"#FF000000\" StrokeThickness=\"3\" Data=\"" +
                    rect(w * 0.05, h * 0.05, w * 0.9, h * 0.9) + "\"/>\n";
    // Eight bars side by side from 10% to 90% of the width. The grey is i * 32, so it runs from 00
    // to E0 (224) and fits two hex digits.
    for (int i = 0; i < 8; ++i) {
        char colour[16];
        std::snprintf(colour, sizeof colour, "#FF%02X%02X%02X", i * 32, i * 32, i * 32);
        b += "<Path Fill=\"" + std::string(colour) + "\" Data=\"" + rect(w * (0.1 + i * 0.1), h * 0.1, w * 0.1, h * 0.1) +
             "\"/>\n";
    }
    const double r = std::min(w, h) * 0.2;
    // Two half circles, left to right and back, because an arc that ends where it starts draws
    // nothing. The alpha A0 lets what lies below show through.
    b += "<Path Fill=\"#A02050C0\" Data=\"M " + decimal(w / 2 - r) + "," + decimal(h / 2) + " A " + decimal(r) + "," +
         decimal(r) + " 0 1 0 " + decimal(w / 2 + r) + "," + decimal(h / 2) + " A " + decimal(r) + "," + decimal(r) +
         " 0 1 0 " + decimal(w / 2 - r) + "," + decimal(h / 2) + " Z\"/>\n";
    b += "<Path Stroke=\"#FF000000\" StrokeThickness=\"2\" Data=\"M " + decimal(w * 0.1) + "," + decimal(h * 0.9) +
         " L " + decimal(w * 0.9) + "," + decimal(h * 0.3) + " M " + decimal(w * 0.1) + "," + decimal(h * 0.3) + " L " +
         decimal(w * 0.9) + "," + decimal(h * 0.9) + "\"/>\n";
    return {decimal(w), decimal(h), b};
}

// XPS units are 1/96 inch, so the 297 mm of an A4 sheet become about 1122.5 units.
constexpr double kUnitsPerMm = 96 / 25.4;

}  // namespace

// The bytes of a fixture (the sample is the build's own).
static std::string make(Fixture which) {
    switch (which) {
        case Fixture::Sample: return {};
        case Fixture::A4Landscape: return xps::package({drawing(297 * kUnitsPerMm, 210 * kUnitsPerMm)});
        case Fixture::A5Pages: {
            const xps::Page a5 = drawing(148 * kUnitsPerMm, 210 * kUnitsPerMm);
            return xps::package({a5, a5, a5});
        }
        case Fixture::Custom150x180mm: {
            const xps::Page page = drawing(150 * kUnitsPerMm, 180 * kUnitsPerMm);
            return xps::package({page, page});
        }
        case Fixture::NoisePages: {
            const std::string image = "Resources/noise.tif";
            // All twelve pages name the same image part, so the noise is stored once in the
            // package.
            const std::vector<xps::Page> pages(12, xps::image_page("816", "1056", "816", "1056", image, 816, 1056));
            return xps::package(pages, {{image, xps::noise_tiff(816, 1056)}});
        }
        case Fixture::BlankLetter: return xps::package({{"816", "1056", ""}});
        // PDF sizes are in points of 1/72 inch: 210 mm is 595.28.
        case Fixture::PdfTwoA4: return pdf::document({{595.28, 841.89}, {595.28, 841.89}});
        case Fixture::PdfSixLetter: return pdf::document(std::vector<pdf::Page>(6, {612, 792}));
        case Fixture::PdfRotatedLetter: return pdf::document({{612, 792, 90}});
        case Fixture::PdfA3: return pdf::document({{841.89, 1190.55}});
        case Fixture::PdfMixedSizes: return pdf::document({{612, 792}, {595.28, 841.89}, {419.53, 595.28}});
        case Fixture::Empty: return {};
        case Fixture::ZipNotXps: return xps::zip_archive({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"}});
        case Fixture::TruncatedZip: {
            // This calls fixture() while fixture() already holds its lock. It works because the
            // sample's path is returned before the lock is taken; asking for another fixture here
            // would lock the same mutex twice.
            const std::string whole = read_file(fixture(Fixture::Sample));
            return whole.substr(0, whole.size() / 2);
        }
        case Fixture::MissingPagePart: {
            const xps::Page page = drawing(816, 1056);
            std::vector<xps::Part> parts = xps::package_parts({page, page, page, page});
            // Dropped after the parts are built, so the parts that list the pages still count
            // four.
            std::erase_if(parts, [](const xps::Part& p) { return p.name == "Documents/1/Pages/2.fpage"; });
            return xps::zip_archive(parts);
        }
        case Fixture::MalformedPage: {
            std::vector<xps::Part> parts = xps::package_parts({drawing(816, 1056)});
            for (xps::Part& p : parts) {
                if (p.name != "Documents/1/Pages/1.fpage") continue;
                // Data=" is six characters long, so the cut keeps four characters of the first
                // path's data and loses the closing quote.
                p.data.resize(p.data.find("Data=\"") + 10);  // inside an attribute value
            }
            return xps::zip_archive(parts);
        }
    }
    return {};
}

std::string fixture(Fixture which) {
    // Must stay ahead of the lock, since make() comes back here for the truncated package.
    if (which == Fixture::Sample) return DRAVLIN_BUILD_DIR "/examples/sample.xps";
    static std::mutex guard;
    static TempFolder folder("dravlin-fixtures");
    static std::map<Fixture, std::string> made;
    std::lock_guard<std::mutex> hold(guard);
    const auto found = made.find(which);
    if (found != made.end()) return found->second;
    const bool is_pdf = which == Fixture::PdfTwoA4 || which == Fixture::PdfSixLetter ||
                        which == Fixture::PdfRotatedLetter || which == Fixture::PdfA3 ||
                        which == Fixture::PdfMixedSizes;
    // The enum's number keeps the file names apart.
    const std::string path =
        folder.file("fixture-" + std::to_string(static_cast<int>(which)) + (is_pdf ? ".pdf" : ".xps"));
    // The unnamed stream is closed at the end of this statement, so the file is flushed before its
    // path is handed out.
    std::ofstream(path, std::ios::binary) << make(which);
    made[which] = path;
    return path;
}

std::string corpus_dir() {
    const char* dir = std::getenv("DRAVLIN_CORPUS");
    // A variable that is set but empty counts as unset.
    return dir != nullptr && *dir != '\0' ? dir : DRAVLIN_CORPUS_DIR;
}

bool corpus_available() { return std::filesystem::is_regular_file(corpus_dir() + "/MANIFEST.md"); }

std::string corpus_file(const std::string& name) { return corpus_dir() + "/" + name; }

const char* const kNoCorpusFile = "no corpus";

std::vector<std::string> corpus_names() {
    // A placeholder rather than an empty list, which GoogleTest would report as a suite without
    // instantiated tests.
    if (!corpus_available()) return {kNoCorpusFile};
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(corpus_dir())) {
        const std::string ext = entry.path().extension().string();
        // Subfolders are not entered, and the extensions are compared in lower case.
        if (entry.is_regular_file() && (ext == ".xps" || ext == ".oxps")) names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting keeps the order of the tests the same from run to
    // run.
    std::sort(names.begin(), names.end());
    return names;
}

std::string corpus_test_name(const ::testing::TestParamInfo<std::string>& info) {
    std::string name;
    // GoogleTest takes letters, digits and underscores in a name: "a-b.xps" becomes "a_b_xps".
    // Names that differ just in punctuation would collide. The cast is needed because isalnum is
    // undefined for negative values.
    for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

}  // namespace dravlin::test

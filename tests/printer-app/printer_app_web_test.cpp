// dravlin-printer-app's web pages in a real browser (Chromium headless,
// skipped when none is installed): the printer's page and its media page
// drawn (their screenshots kept in the build folder, tests/artefacts/), and
// the default media changed through the media page's form as a click on its
// button sends it, then seen on the pages and by Get-Printer-Attributes.

#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/headless_browser.h"
#include "support/html_form.h"
#include "support/printer_app_server.h"
#include "support/test_files.h"
#include "support/web_request.h"

namespace dravlin::test {
namespace {

constexpr char kPrinter[] = "laser";

// A PNG file's size, and whether it holds more than one colour.
struct Picture {
    int width = 0;
    int height = 0;
    bool drawn = false;
};

Picture picture(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture p;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    image.format = PNG_FORMAT_GRAY;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return p;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    for (png_byte g : pixels) p.drawn = p.drawn || g != pixels[0];
    return p;
}

class PrinterAppWeb : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string chromium = HeadlessBrowser::find();
        if (chromium.empty()) GTEST_SKIP() << "no chromium on PATH (nor DRAVLIN_CHROMIUM)";
        if (curl_program().empty()) GTEST_SKIP() << "curl was not found when the tests were built";
        browser_.emplace(chromium);
        ASSERT_TRUE(server_.start()) << read_file(server_.folder() + "/server.err");
        ASSERT_FALSE(server_.add_file_printer(kPrinter).empty());
        std::filesystem::create_directories(artefacts());
    }

    static std::string artefacts() { return std::string(DRAVLIN_BUILD_DIR) + "/tests/artefacts"; }

    std::string page(const std::string& path) const {
        return "http://localhost:" + std::to_string(server_.port()) + path;
    }

    // The DOM of the page at `path` as the browser has it.
    std::string dom(const std::string& path) {
        const std::optional<std::string> html = browser_->dom(page(path));
        EXPECT_TRUE(html) << browser_->error();
        return html.value_or("");
    }

    std::string media_default() {
        return displayed(server_.printer_attributes(kPrinter, "media-default"), "media-default");
    }

    PrinterAppServer server_;
    std::optional<HeadlessBrowser> browser_;
};

TEST_F(PrinterAppWeb, PrinterAndMediaPagesDrawn) {
    struct Case {
        std::string path;
        std::string png;
        std::string shows;  // a text the page's DOM has
    };
    for (const Case& c : std::vector<Case>{{"/laser/", "printer-page.png", "Generic PCL XL Mono Laser"},
                                           {"/laser/media", "media-page.png", "Tray 2 Media:"}}) {
        SCOPED_TRACE(c.path);
        const std::string png = artefacts() + "/" + c.png;
        std::filesystem::remove(png);
        ASSERT_TRUE(browser_->screenshot(page(c.path), png, 1280, 1024)) << browser_->error();
        const Picture shot = picture(png);
        EXPECT_EQ(shot.width, 1280);
        EXPECT_EQ(shot.height, 1024);
        EXPECT_TRUE(shot.drawn);
        const std::string html = dom(c.path);
        EXPECT_NE(html.find(c.shows), std::string::npos) << html;
    }
}

// The media page's form read from the browser's DOM (its CSRF session value
// among its fields), tray 2, the default source, given US Letter, and the
// fields posted as the browser would: the page that comes back, the media
// and printing defaults pages, and the printer's attributes all show it.
TEST_F(PrinterAppWeb, DefaultMediaChangedThroughTheMediaPage) {
    ASSERT_EQ(media_default(), "iso_a4_210x297mm");
    std::optional<FormFields> form = form_fields(dom("/laser/media"), "/laser/media");
    ASSERT_TRUE(form);
    EXPECT_FALSE(field(*form, "session").empty());
    EXPECT_EQ(field(*form, "ready0-size"), "iso_a4_210x297mm");
    ASSERT_TRUE(set_field(*form, "ready0-size", "na_letter_8.5x11in"));

    // The form's session value is the server's, not bound to a cookie: the
    // server sets none before a password is set, so the browser sends none.
    EXPECT_EQ(web_get(page("/laser/media"), server_.folder()).headers.find("Set-Cookie"), std::string::npos);
    const WebResponse saved = web_post(page("/laser/media"), *form, server_.folder());
    ASSERT_EQ(saved.code, 200) << saved.error;
    EXPECT_NE(saved.body.find("Changes saved."), std::string::npos) << saved.body;
    EXPECT_EQ(field(form_fields(saved.body, "/laser/media").value_or(FormFields{}), "ready0-size"),
              "na_letter_8.5x11in");

    EXPECT_EQ(field(form_fields(dom("/laser/media"), "/laser/media").value_or(FormFields{}), "ready0-size"),
              "na_letter_8.5x11in");
    // The printing defaults name the default source's media ("... from
    // Tray 2" until the media are first changed, then without the tray).
    const std::string printing = dom("/laser/printing");
    EXPECT_EQ(field(form_fields(printing, "/laser/printing").value_or(FormFields{}), "media-source"), "tray-2");
    EXPECT_TRUE(selected_label(printing, "media-source").starts_with("US Letter (Stationery)"))
        << selected_label(printing, "media-source");
    EXPECT_EQ(media_default(), "na_letter_8.5x11in");
    ASSERT_TRUE(browser_->screenshot(page("/laser/media"), artefacts() + "/media-page-changed.png", 1280, 1024))
        << browser_->error();
}

// The same post without the page's session value, or with another's, is
// refused and changes nothing.
TEST_F(PrinterAppWeb, FormWithoutItsSessionValueRefused) {
    std::optional<FormFields> form = form_fields(dom("/laser/media"), "/laser/media");
    ASSERT_TRUE(form);
    ASSERT_TRUE(set_field(*form, "ready0-size", "iso_a5_148x210mm"));
    for (const std::string& session : {std::string(), std::string(64, '0')}) {
        ASSERT_TRUE(set_field(*form, "session", session));
        const WebResponse refused = web_post(page("/laser/media"), *form, server_.folder());
        ASSERT_EQ(refused.code, 200) << refused.error;
        EXPECT_NE(refused.body.find("Invalid form submission."), std::string::npos) << refused.body;
        EXPECT_EQ(media_default(), "iso_a4_210x297mm");
    }
}

}  // namespace
}  // namespace dravlin::test

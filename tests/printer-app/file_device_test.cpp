// dravlin-printer-app's file:// printers where other accounts may write:
// a link planted at the name a job's file would get is left alone and the
// job gets a new file, a job's name cannot steer its file out of the
// folder, a file:// URI naming a link, a file of other names or of another
// account is refused, and so is a folder anyone may swap files in; each
// refused job is aborted saying why, and the printer goes on.

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "pdf_file.h"
#include "support/printer_app_server.h"
#include "support/printer_listener.h"
#include "support/test_files.h"

namespace dravlin::test {
namespace {

constexpr char kPrecious[] = "precious\n";

struct JobEnd {
    std::string state;
    std::string message;
};

std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.insert(entry.path().filename().string());
    return names;
}

// Whether `path` is a regular file of this account's, of one name, mode
// 0600, holding the stream of the job called `job_name` (the stream names
// a job of an ASCII name as it is).
::testing::AssertionResult is_job_file(const std::string& path, const std::string& job_name) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return ::testing::AssertionFailure() << path << " is missing";
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != geteuid() || (st.st_mode & 07777) != 0600)
        return ::testing::AssertionFailure() << path << ": mode " << std::oct << st.st_mode << ", "
                                             << st.st_nlink << " names, owner " << std::dec << st.st_uid;
    const std::string stream = read_file(path);
    const bool ascii = std::all_of(job_name.begin(), job_name.end(), [](char c) { return c > 0; });
    const std::string docu = "@PJL SET JOBATTR=\"DOCU:" + (ascii ? job_name + "\"\r\n" : std::string());
    if (!stream.starts_with("\x1b%-12345X@PJL") || stream.find(docu) == std::string::npos)
        return ::testing::AssertionFailure() << path << " does not hold the job's stream";
    return ::testing::AssertionSuccess();
}

class FileDevice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start()) << read_file(server_.folder() + "/server.err");
        write_file(pdf_, pdf::document({{595, 842}}));
        write_file(target_, kPrecious);
    }

    std::string path(const std::string& name) const { return server_.folder() + "/" + name; }

    // Adds the printer `name` writing into its new folder of `mode`; the
    // folder.
    std::string add_folder_printer(const std::string& name, mode_t mode) const {
        const std::string folder = path(name);
        EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
        EXPECT_EQ(chmod(folder.c_str(), mode), 0);
        EXPECT_TRUE(server_.add_printer(name, "file://" + folder));
        return folder;
    }

    // Prints the document on `printer` as `job_name`; how the job ended.
    JobEnd print(const std::string& printer, const std::string& job_name) const {
        const int id = server_.submit(printer, pdf_, "application/pdf", job_name);
        EXPECT_GT(id, 0);
        JobEnd end;
        EXPECT_TRUE(eventually(
            [&] {
                const std::string attributes = server_.job_attributes(printer, id);
                end.state = displayed(attributes, "job-state");
                end.message = displayed(attributes, "job-state-message");
                return end.state == "completed" || end.state == "aborted" || end.state == "canceled";
            },
            60));
        return end;
    }

    bool target_untouched() const {
        struct stat st;
        return read_file(target_) == kPrecious && lstat(target_.c_str(), &st) == 0 && (st.st_mode & 07777) == 0644;
    }

    PrinterAppServer server_;
    const std::string pdf_ = path("doc.pdf");
    const std::string target_ = path("target");
};

struct PlantCase {
    const char* name;
    std::function<int(const char* target, const char* at)> plant;
};

TEST_F(FileDevice, ALinkPlantedAtTheNextFileNameIsLeftAloneAndTheJobGetsANewFile) {
    const PlantCase cases[] = {
        {"symbolic link", [](const char* target, const char* at) { return symlink(target, at); }},
        {"hard link", [](const char* target, const char* at) { return link(target, at); }},
    };
    int n = 0;
    for (const PlantCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Shared as /tmp is: anyone may make a name, only its owner remove it.
        const std::string shared = add_folder_printer("shared-" + std::to_string(++n), 01777);
        ASSERT_EQ(chmod(target_.c_str(), 0644), 0);
        ASSERT_EQ(c.plant(target_.c_str(), (shared + "/report.prn").c_str()), 0);
        const JobEnd end = print("shared-" + std::to_string(n), "report");
        EXPECT_EQ(end.state, "completed") << end.message;
        EXPECT_TRUE(target_untouched());
        EXPECT_TRUE(is_job_file(shared + "/report-2.prn", "report"));
        // A second job of the name gets a file of its own too.
        EXPECT_EQ(print("shared-" + std::to_string(n), "report").state, "completed");
        EXPECT_TRUE(is_job_file(shared + "/report-3.prn", "report"));
        EXPECT_EQ(names_in(shared), (std::set<std::string>{"report.prn", "report-2.prn", "report-3.prn"}));
        EXPECT_TRUE(target_untouched());
    }
}

TEST_F(FileDevice, AJobsNameCannotSteerItsFileOutOfTheFolder) {
    const std::string folder = add_folder_printer("names", 0755);
    const std::pair<const char*, const char*> cases[] = {
        {"../x", "___x.prn"},        {"/", "_.prn"},
        {"a/../../b", "a_.._.._b.prn"}, {".hidden", "_hidden.prn"},
        {"-rf *", "_rf _.prn"},      {"caf\xc3\xa9", "caf__.prn"},
    };
    std::set<std::string> expected;
    for (const auto& [job_name, file] : cases) {
        SCOPED_TRACE(job_name);
        EXPECT_EQ(print("names", job_name).state, "completed");
        EXPECT_TRUE(is_job_file(folder + "/" + file, job_name));
        expected.insert(file);
    }
    EXPECT_EQ(names_in(folder), expected);
    // An extension of the URI's, in safe characters too.
    const std::string other = path("ext");
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    ASSERT_TRUE(server_.add_printer("ext", "file://" + other + "?ext=p/x*l"));
    EXPECT_EQ(print("ext", "report").state, "completed");
    EXPECT_TRUE(is_job_file(other + "/report.p_x_l", "report"));
    for (const char* outside : {"x.prn", "b.prn"}) {
        EXPECT_FALSE(std::filesystem::exists(path(outside))) << outside;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(server_.folder()).parent_path() / outside))
            << outside;
    }
}

struct FileUriCase {
    const char* name;
    std::function<int(const std::string& target, const std::string& at)> make;  // what stands at the URI's path
    const char* said;  // in the job-state-message; null when the job prints
};

TEST_F(FileDevice, AFileUriIsWrittenOnlyWhenItIsTheServersOwnFileOfOneName) {
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t other = nobody->pw_uid;
    const FileUriCase cases[] = {
        {"a symbolic link to a file", [](const std::string& target, const std::string& at) {
             return symlink(target.c_str(), at.c_str());
         },
         "is a symbolic link"},
        {"a symbolic link to nothing", [this](const std::string&, const std::string& at) {
             return symlink(path("nothing").c_str(), at.c_str());
         },
         "is a symbolic link"},
        {"a file of two names", [](const std::string& target, const std::string& at) {
             return link(target.c_str(), at.c_str());
         },
         "has other names too"},
        {"a file of another account", [other](const std::string&, const std::string& at) {
             write_file(at, kPrecious);
             return chown(at.c_str(), other, other);
         },
         "belongs to another account"},
        {"a FIFO", [](const std::string&, const std::string& at) { return mkfifo(at.c_str(), 0600); },
         "is neither a regular file nor a character device"},
        {"the server's own file", [](const std::string&, const std::string& at) {
             write_file(at, "earlier\n");
             return chmod(at.c_str(), 0600);
         },
         nullptr},
    };
    int n = 0;
    for (const FileUriCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string printer = "file-" + std::to_string(++n);
        const std::string at = path(printer + ".prn");
        // PAPPL adds a file:// printer on a file it may write to; what
        // stands there is changed afterwards.
        write_file(at, "");
        ASSERT_TRUE(server_.add_printer(printer, "file://" + at));
        ASSERT_EQ(unlink(at.c_str()), 0);
        ASSERT_EQ(c.make(target_, at), 0);
        const JobEnd end = print(printer, printer);
        EXPECT_TRUE(target_untouched());
        if (c.said == nullptr) {
            EXPECT_EQ(end.state, "completed") << end.message;
            const std::string written = read_file(at);
            EXPECT_TRUE(written.starts_with("earlier\n\x1b%-12345X@PJL")) << written.substr(0, 40);
            continue;
        }
        EXPECT_EQ(end.state, "aborted");
        EXPECT_NE(end.message.find("cannot write the job to " + at + ": it " + c.said), std::string::npos)
            << end.message;
        EXPECT_FALSE(std::filesystem::exists(path("nothing")));
        // The printer goes on: with nothing at the path, the next job
        // makes the file.
        ASSERT_EQ(unlink(at.c_str()), 0);
        EXPECT_EQ(print(printer, printer).state, "completed");
        EXPECT_TRUE(is_job_file(at, printer));
    }
}

TEST_F(FileDevice, ACharacterDeviceIsWrittenTo) {
    ASSERT_TRUE(server_.add_printer("null", "file:///dev/null"));
    const JobEnd end = print("null", "nothing");
    EXPECT_EQ(end.state, "completed") << end.message;
}

TEST_F(FileDevice, AFolderAnyoneMaySwapFilesInOrALinkToAFolderIsRefused) {
    for (const mode_t mode : {mode_t{0777}, mode_t{0770}}) {
        SCOPED_TRACE(mode);
        const std::string name = "open-" + std::to_string(mode);
        const std::string folder = add_folder_printer(name, mode);
        const JobEnd end = print(name, "report");
        EXPECT_EQ(end.state, "aborted");
        EXPECT_NE(end.message.find("cannot write the job into the folder " + folder +
                                   ": accounts other than its owner may write in it and it is not sticky"),
                  std::string::npos)
            << end.message;
        EXPECT_TRUE(names_in(folder).empty());
        // Sticky, it takes the next job.
        ASSERT_EQ(chmod(folder.c_str(), mode | S_ISVTX), 0);
        EXPECT_EQ(print(name, "report").state, "completed");
        EXPECT_TRUE(is_job_file(folder + "/report.prn", "report"));
    }
    const std::string real = add_folder_printer("real", 0755);
    const std::string linked = path("linked");
    ASSERT_EQ(symlink(real.c_str(), linked.c_str()), 0);
    ASSERT_TRUE(server_.add_printer("linked", "file://" + linked));
    const JobEnd end = print("linked", "report");
    EXPECT_EQ(end.state, "aborted");
    EXPECT_NE(end.message.find("cannot write the job to " + linked + ": it is a symbolic link"), std::string::npos)
        << end.message;
    EXPECT_TRUE(names_in(real).empty());
}

}  // namespace
}  // namespace dravlin::test

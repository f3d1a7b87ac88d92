// xps2pxl and dravlin against what a hostile local account can do: race
// for the pipe's name, plant links and folders in the shared collate
// folder, fill the disk, hand over FIFOs, absurd page sizes and memory
// bombs. Whatever it does, every job prints its own stream with all its
// copies, or fails with a clear reason; nothing else reaches the output.

#if defined(XPS2PXL_BIN) && defined(PXLINSPECT_BIN)

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "peer/peer.h"
#include "platform/message_pipe.h"
#include "platform/text.h"
#include "support/command_run.h"
#include "support/costly_pages.h"
#include "support/other_account.h"
#include "support/program_run.h"
#include "support/test_files.h"
#include "xps_package.h"

namespace dravlin {
namespace {

namespace fs = std::filesystem;
using test::has_line;
using test::lines_starting;
using test::Outcome;
using test::read_file;

const std::string kSample = std::string(DRAVLIN_BUILD_DIR) + "/examples/sample.xps";

class Hostile : public test::CommandTest {
protected:
    // Writes `bytes` as `name` in the scratch folder and gives its path.
    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path path = root_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    size_t pages_in(const fs::path& stream) { return lines_starting(inspect(stream), "page ").size(); }
};

// --- the pipe's name ----------------------------------------------------------

// The arguments of process `pid` (as a string of its /proc folder).
std::vector<std::string> command_line(const std::string& process) {
    std::ifstream in(process + "/cmdline", std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    return args;
}

// The parent of a process, as its /proc folder.
std::string parent_of(const std::string& process) {
    std::ifstream in(process + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    long ppid = 0;
    rest >> state >> ppid;
    return "/proc/" + std::to_string(ppid);
}

// Another account watches the process list for dravlin, reads the pipe
// number from its command line and tries to serve "xps<N>pipe" first, with
// a stream of its own. It goes only for the dravlins of xps2pxl runs that
// carry `marker` among their arguments, so that other tests' programs are
// left alone. Reports through `report`: 'S' for every dravlin seen, 'B' for
// every time it got the name while that dravlin still ran (once it has
// ended, the name is free for anyone).
int squat(int report, const std::string& marker) {
    const std::string fake = "\x1B%-12345X@PJL COMMENT not your stream, but mine................\r\n";
    std::vector<std::string> seen;
    for (;;) {
        DIR* proc = opendir("/proc");
        if (proc == nullptr) return 1;
        while (const dirent* entry = readdir(proc)) {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
            const std::string process = std::string("/proc/") + entry->d_name;
            const std::vector<std::string> args = command_line(process);
            if (args.size() != 4 || !args[0].ends_with("/dravlin")) continue;
            const std::vector<std::string> parent = command_line(parent_of(process));
            if (std::find(parent.begin(), parent.end(), marker) == parent.end()) continue;
            const std::string name = "xps" + args[3] + "pipe";
            if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
            seen.push_back(name);
            (void)!write(report, "S", 1);
            const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
            sockaddr_un addr;
            const size_t len = platform::pipe_address(platform::utf8_to_utf16(name).c_str(), &addr);
            if (bind(fd, reinterpret_cast<sockaddr*>(&addr), static_cast<socklen_t>(len)) == 0 && listen(fd, 4) == 0 &&
                access(process.c_str(), F_OK) == 0) {
                (void)!write(report, "B", 1);
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 2000) == 1) {
                    const int peer = accept(fd, nullptr, nullptr);
                    send(peer, fake.data(), fake.size(), MSG_NOSIGNAL);
                    close(peer);
                }
            }
            close(fd);
        }
        closedir(proc);
    }
}

TEST_F(Hostile, AnotherAccountRacingForThePipeNameGetsNoJob) {
    if (!test::can_become_another_account()) GTEST_SKIP() << "needs root to act as another account";
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC | O_NONBLOCK), 0);
    const std::string marker = "raced-" + std::to_string(getpid());
    test::AsAnotherAccount squatter([&] { return squat(report[1], marker); });
    close(report[1]);
    for (int job = 0; job < 5; ++job) {
        SCOPED_TRACE(job);
        const Outcome r = xps2pxl({"--title", marker, kSample, "-o", output()});
        ASSERT_TRUE(r.exited(0)) << r.err;
        EXPECT_EQ(pages_in(output()), 2u);
    }
    kill(squatter.pid(), SIGKILL);
    squatter.wait();
    char buffer[256];
    const ssize_t n = read(report[0], buffer, sizeof buffer);
    close(report[0]);
    const std::string seen(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    EXPECT_GT(std::count(seen.begin(), seen.end(), 'S'), 0) << "the other account never saw a dravlin";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 'B'), 0) << "the other account got the pipe's name";
}

// --- files that are not files -------------------------------------------------

// FIFOs as the input or the info file are refused at once, without waiting
// for a writer; a missing info file is an error and is not created.
TEST_F(Hostile, FifosAndMissingFilesAreRefusedAtOnce) {
    const fs::path fifo = root_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path missing = root_ / "missing.info";
    struct Case {
        const char* label;
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {"input", {fifo}, fifo.string() + " is not a regular file"},
        {"info file", {"--info", fifo, kSample}, fifo.string() + " is not a regular file"},
        {"missing info file", {"--info", missing, kSample}, "cannot read " + missing.string() + ": No such file"},
        {"dumped info file", {"--dump-info", fifo}, fifo.string() + " is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> args = c.args;
        if (args[0] != "--dump-info") args.insert(args.end(), {"-o", output()});
        const Outcome r = run(XPS2PXL_BIN, args);
        EXPECT_TRUE(r.exited(1)) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(missing));
        EXPECT_TRUE(test::entries(out_dir()).empty());
    }
}

// An output whose reader stops reading cannot hold xps2pxl: a stop signal
// still ends it, and dravlin with it.
TEST_F(Hostile, AStalledOutputDoesNotHoldOffAStopSignal) {
    const fs::path fifo = root_ / "out.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    test::Child child({XPS2PXL_BIN, "--copies", "50", "--collate", kSample, "-o", fifo}, tmp(), root_ / "stdout",
                      root_ / "stderr");
    // The reader takes a little, then reads no more.
    const int reader = open(fifo.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    char first[16];
    ASSERT_GT(read(reader, first, sizeof first), 0);
    // Long enough for the pipe to fill and the writer to block.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<pid_t> dravlin = test::children_of(child.pid());
    kill(child.pid(), SIGTERM);
    const auto status = child.wait(20000);
    close(reader);
    ASSERT_TRUE(status.has_value()) << "xps2pxl hung on its stalled output";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << read_file(root_ / "stderr");
    for (const pid_t pid : dravlin) EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid) + "/fd"));
}

// dravlin itself, given FIFOs by a peer, ends at once with nothing sent.
TEST_F(Hostile, DravlinGivenFifosEndsAtOnce) {
    const fs::path fifo = root_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string info = write("job.info", std::string(2664 + 16, '\0'));
    for (const auto& [xps, info_file] : {std::pair{fifo.string(), info}, std::pair{kSample, fifo.string()}}) {
        SCOPED_TRACE(xps + " " + info_file);
        const std::string prefix = test::unique_prefix();
        test::ProgramRun program(prefix + "dravlin", {xps, info_file, "5"});
        peer::PeerOptions options;
        options.pipe_name = prefix + "xps5pipe";
        options.first_message = peer::wire_text("RenderJobStart");
        options.receive_timeout_ms = 10000;
        const peer::PeerResult r = peer::run_peer(options);
        EXPECT_TRUE(r.connected);
        EXPECT_TRUE(r.messages.empty());
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(program.wait_exit(10000), 0);
    }
}

// --- page sizes -----------------------------------------------------------------

TEST_F(Hostile, AbsurdPageSizesAreRefusedNamingThePage) {
    for (const char* width : {"-816", "NaN", "1e9", "0", "99999999999"}) {
        SCOPED_TRACE(width);
        const std::string doc = write("absurd.xps", xps::package({{"816", "1056", ""}, {width, "1056", ""}}));
        const Outcome r = xps2pxl({doc, "-o", output()});
        EXPECT_TRUE(r.exited(1)) << r.err;
        EXPECT_NE(r.err.find("page 2 of " + doc + " cannot be used (its size"), std::string::npos) << r.err;
        EXPECT_TRUE(test::entries(out_dir()).empty());
    }
}

// --- memory ---------------------------------------------------------------------

// A PNG of side x side 1-bit grey pixels, all black: a small file that
// decodes to side^2 bytes.
std::string black_png(uint32_t side) {
    auto be32 = [](std::string& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
    };
    auto chunk = [&](std::string& png, const char* type, const std::string& data) {
        be32(png, static_cast<uint32_t>(data.size()));
        const std::string body = type + data;
        png += body;
        be32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                              static_cast<uInt>(body.size()))));
    };
    std::string header;
    be32(header, side);
    be32(header, side);
    header += std::string("\x01\x00\x00\x00\x00", 5);  // 1 bit, grey, deflate, no filter, no interlace
    const std::string row(1 + (side + 7) / 8, '\0');
    z_stream z{};
    deflateInit(&z, 9);
    std::string idat;
    std::vector<unsigned char> out(1 << 16);
    for (uint32_t y = 0; y <= side; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        z.avail_in = y < side ? static_cast<uInt>(row.size()) : 0;
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, y < side ? Z_NO_FLUSH : Z_FINISH);
            idat.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    std::string png = "\x89PNG\r\n\x1A\n";
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", idat);
    chunk(png, "IEND", "");
    return png;
}

// One page holding a 40000 x 40000 image: decoded it would take 1.6 GB at
// one byte a pixel and more for drawing. The job fails on that page, naming
// the cause, and dravlin's memory stays within the job's budget (128 MiB
// by default).
TEST_F(Hostile, APageThatNeedsTooMuchMemoryFailsNamingTheCause) {
    const std::string image = "Resources/huge.png";
    const xps::Page page = xps::image_page("816", "1056", "816", "1056", image, 40000, 40000);
    const std::string doc = write("bomb.xps", xps::package({page}, {{image, black_png(40000)}}));
    const Outcome r = xps2pxl({doc, "-o", output()});
    EXPECT_TRUE(r.exited(1)) << r.err;
    EXPECT_NE(r.err.find("page 1 cannot be rendered: it needs more memory than the job's budget of 128 MiB allows"), std::string::npos) << r.err;
    EXPECT_TRUE(test::entries(out_dir()).empty());
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 128L * 1024) << "kilobytes at the peak, within the default budget";
}

// --- time ------------------------------------------------------------------------

// A document that costs minutes, and what xps2pxl --page-time-limit 1 says
// of it.
struct CostlyCase {
    const char* name;
    std::string (*document)();
    const char* failure;  // the reason on standard error
};

void PrintTo(const CostlyCase& c, std::ostream* os) { *os << c.name; }

// Minutes of drawing in one object, stopped 2 s past the limit.
std::string one_long_path() { return xps::package({test::one_path_page(100000)}); }
// Over a minute in 5000 objects, each stopped after its predecessor.
std::string many_fills() { return xps::package({test::overdrawn_page(5000)}); }
// Seconds of reading before the first page is drawn: MuPDF compares each
// page's name with those of every page before it as it opens the package.
std::string many_pages() { return test::many_page_package(60000); }
// Path data whose last number ends in an exponent without digits: MuPDF's
// parser reads it for ever, never looking at the run's cookie (found by
// fuzzing from XPS bytes to a drawn band).
std::string endless_path_data() {
    return xps::package({{"816", "1056", "<Path Stroke=\"#FF000000\" StrokeThickness=\"3\" Data=\"M 2e\"/>\n"}});
}

const CostlyCase kCostlyCases[] = {
    {"OnePathOfManySegments", one_long_path, "page 1 cannot be rendered: it took more than 1 s"},
    {"FillsDrawnOverEachOther", many_fills, "page 1 cannot be rendered: it took more than 1 s"},
    {"ThePackageProbedTooLong", many_pages, "cannot be checked: it took more than 1 s"},
    {"PathDataReadForEver", endless_path_data, "page 1 cannot be rendered: it took more than 1 s"},
};

class CostlyPages : public Hostile, public ::testing::WithParamInterface<CostlyCase> {};

// Without a limit each of these holds cores for minutes; with one the job
// fails naming the page and the limit, well within a generous bound, and
// leaves nothing.
TEST_P(CostlyPages, StopAtTheTimeLimit) {
    const CostlyCase& c = GetParam();
    const std::string doc = write("costly.xps", c.document());
    const auto start = std::chrono::steady_clock::now();
    const Outcome r = xps2pxl({"--page-time-limit", "1", doc, "-o", output()});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(r.exited(1)) << r.err;
    EXPECT_NE(r.err.find(c.failure), std::string::npos) << r.err;
    EXPECT_TRUE(test::entries(out_dir()).empty());
    EXPECT_LT(took, std::chrono::seconds(30));
}

INSTANTIATE_TEST_SUITE_P(Documents, CostlyPages, ::testing::ValuesIn(kCostlyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the collate folder ------------------------------------------------------

// Runs `args` of xps2pxl in a private view of /var/tmp (a fresh tmpfs of
// `size`) prepared by `plant`, as root; gives xps2pxl's exit status and
// what /var/tmp holds afterwards besides Morvel.
struct PrivateRun {
    int status = -1;
    std::string err;
    int created = 0;  // files made in /var/tmp/elsewhere during the run, even if removed again
};

PrivateRun run_with_private_var_tmp(const std::string& size, void (*plant)(), const std::vector<std::string>& args,
                                    const fs::path& scratch, const std::vector<std::string>& env = {}) {
    PrivateRun result;
    const fs::path report = scratch / "report";
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "/var/tmp", "tmpfs", 0, ("size=" + size + ",mode=1777").c_str()) != 0) {
            _exit(120);
        }
        plant();
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(watch, "/var/tmp/elsewhere", IN_CREATE);
        test::Child run(args, scratch / "tmp", scratch / "stdout", scratch / "stderr", -1, {}, env);
        const auto status = run.wait();
        int created = 0;
        alignas(inotify_event) char events[4096];
        for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;) {
            for (char* e = events; e < events + n; e += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(e)->len)
                ++created;
        }
        std::ofstream(report) << status.value_or(-1) << " " << created << "\n";
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return result;
    std::ifstream in(report);
    in >> result.status >> result.created;
    result.err = read_file(scratch / "stderr");
    return result;
}

uid_t nobody() { return getpwnam("nobody")->pw_uid; }

// A plant runs in the private view's child: one that fails ends it, and the
// run reads as failed.
void planted(int rc) {
    if (rc != 0) _exit(121);
}

void plant_nothing() {}
void plant_link() {
    // Another account's folder, and a link to it in the collate folder's place.
    mkdir("/var/tmp/elsewhere", 0777);
    planted(chown("/var/tmp/elsewhere", nobody(), 0));
    planted(symlink("/var/tmp/elsewhere", "/var/tmp/Morvel"));
    planted(lchown("/var/tmp/Morvel", nobody(), 0));
}
void plant_foreign_folder() {
    mkdir("/var/tmp/Morvel", 01777);
    chmod("/var/tmp/Morvel", 01777);
    planted(chown("/var/tmp/Morvel", nobody(), 0));
}
void plant_open_folder() {
    mkdir("/var/tmp/Morvel", 0777);
    chmod("/var/tmp/Morvel", 0777);  // writable by all, not sticky
}

struct CollateCase {
    const char* name;
    const char* size;  // of the private /var/tmp
    void (*plant)();
    std::vector<std::string> env = {};  // for xps2pxl, and so dravlin
};

void PrintTo(const CollateCase& c, std::ostream* os) { *os << c.name; }

class CollateFolder : public Hostile, public ::testing::WithParamInterface<CollateCase> {};

// The PCL XL part of a stream: everything after the PJL header, whose
// date and time differ from run to run.
std::string pclxl_part(const fs::path& stream) {
    const std::string bytes = read_file(stream);
    const std::string enter = "@PJL ENTER LANGUAGE=PCLXL\r\n";
    const size_t at = bytes.find(enter);
    return at == std::string::npos ? std::string() : bytes.substr(at + enter.size());
}

// Whatever the collate folder turns out to be (a link, another account's
// folder, a folder anyone may change, a disk too small for the copy), a
// collated job carries all its copies in order, the same bytes as copies
// replayed from a collate file, and writes nothing through a planted link.
TEST_P(CollateFolder, CollatedCopiesAreNeverLost) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a private view of /var/tmp";
    const CollateCase& c = GetParam();
    const std::vector<std::string> job = {"--copies", "2", "--collate", kSample, "-o"};
    std::vector<std::string> reference = job;
    reference.push_back(root_ / "reference.pxl");
    ASSERT_TRUE(run(XPS2PXL_BIN, reference).exited(0));
    std::vector<std::string> args = job;
    args.insert(args.begin(), XPS2PXL_BIN);
    args.push_back(output());
    const PrivateRun r = run_with_private_var_tmp(c.size, c.plant, args, root_, c.env);
    ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.err;
    EXPECT_EQ(r.created, 0) << "files made through the planted link";
    EXPECT_TRUE(pclxl_part(output()) == pclxl_part(root_ / "reference.pxl"));
    const std::string text = inspect(output());
    const std::vector<std::string> pages = lines_starting(text, "page ");
    ASSERT_EQ(pages.size(), 4u);
    for (const std::string& page : pages) EXPECT_NE(page.find("copies 1, media \"A4\""), std::string::npos) << page;
}

INSTANTIATE_TEST_SUITE_P(Plants, CollateFolder,
                         ::testing::Values(CollateCase{"Trusted", "64m", plant_nothing},
                                           CollateCase{"LinkToAnotherAccountsFolder", "64m", plant_link},
                                           CollateCase{"AnotherAccountsFolder", "64m", plant_foreign_folder},
                                           CollateCase{"FolderAnyoneMayChange", "64m", plant_open_folder},
                                           CollateCase{"DiskFull", "1m", plant_nothing},
                                           // A copy of the sample takes 3 MB: more than a tenth
                                           // of 16 MB, and than the cap an admin set.
                                           CollateCase{"BeyondATenthOfTheFreeSpace", "16m", plant_nothing},
                                           CollateCase{"BeyondTheCapAnAdminSet", "64m", plant_nothing,
                                                       {"DRAVLIN_COLLATE_LIMIT=100000"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Twenty collated jobs at once on a collate disk of 32 MB, where each sees
// room for its copy of 3 MB (a tenth of what is free) at its start: the
// collate files together never fill the disk (held each to a tenth of what
// is free at its start alone, they did), which keeps a sixteenth of its
// size free at every moment, and every job carries all its copies.
TEST_F(Hostile, CollatedJobsAtOnceNeverFillTheCollateDisk) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a private view of /var/tmp";
#if defined(DRAVLIN_SANITIZED)
    GTEST_SKIP() << "twenty jobs at once under a sanitizer take gigabytes beside the other tests";
#endif
    constexpr int kJobs = 20;
    const std::vector<std::string> job = {XPS2PXL_BIN, "--copies", "2", "--collate", kSample, "-o"};
    std::vector<std::string> reference(job.begin() + 1, job.end());
    reference.push_back(root_ / "reference.pxl");
    ASSERT_TRUE(run(XPS2PXL_BIN, reference).exited(0));
    const fs::path report = root_ / "report";
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "/var/tmp", "tmpfs", 0, "size=32m,mode=1777") != 0) {
            _exit(120);
        }
        struct statvfs disk {};
        statvfs("/var/tmp", &disk);
        const uint64_t size = uint64_t{disk.f_blocks} * disk.f_frsize;
        std::atomic<bool> done{false};
        std::atomic<uint64_t> least{size};
        std::thread watch([&] {
            while (!done) {
                struct statvfs now {};
                if (statvfs("/var/tmp", &now) == 0) least = std::min<uint64_t>(least, uint64_t{now.f_bavail} * now.f_frsize);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        std::vector<std::unique_ptr<test::Child>> jobs;
        for (int i = 0; i < kJobs; ++i) {
            const std::string n = std::to_string(i);
            fs::create_directories(root_ / n);
            std::vector<std::string> args = job;
            args.push_back(root_ / n / "job.pxl");
            jobs.push_back(std::make_unique<test::Child>(args, tmp(), root_ / n / "stdout", root_ / n / "stderr"));
        }
        int succeeded = 0;
        for (auto& j : jobs) {
            const auto status = j->wait();
            if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) ++succeeded;
        }
        done = true;
        watch.join();
        std::ofstream(report) << succeeded << " " << least << " " << size << "\n";
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the private view of /var/tmp";
    int succeeded = 0;
    uint64_t least = 0, size = 0;
    std::ifstream(report) >> succeeded >> least >> size;
    EXPECT_EQ(succeeded, kJobs);
    EXPECT_GE(least, size / 16) << "bytes left free at the least, of " << size;
    for (int i = 0; i < kJobs; ++i) {
        const fs::path out = root_ / std::to_string(i) / "job.pxl";
        EXPECT_TRUE(pclxl_part(out) == pclxl_part(root_ / "reference.pxl")) << "job " << i << ": " << read_file(root_ / std::to_string(i) / "stderr");
    }
}

}  // namespace
}  // namespace dravlin

#endif  // XPS2PXL_BIN && PXLINSPECT_BIN

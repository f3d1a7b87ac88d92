// The command line, the prefix and the pipe name, function by function and
// through the real program.
#include <cctype>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/entry.h"
#include "app/state.h"
#include "peer/peer.h"
#include "platform/text.h"
#include "sink/pipe_messages.h"
#include "support/program_run.h"

namespace dravlin {
namespace {

using platform::utf16_to_utf8;
using platform::utf8_to_utf16;

// One row of the table that both command-line suites share: the in-process suite runs every row,
// the program suite those flagged `end_to_end`.
struct CommandLineCase {
    const char* label;
    std::vector<std::string> args;  // after the program name
    // Expected fields; no pipe name: the command line names no job.
    std::string input, info;
    std::optional<std::string> pipe_name;  // with an empty prefix
    bool end_to_end;                       // also run through the program
};

// Longer than the 259 units a path field keeps, so that the cut shows. It must stay above the
// table, whose rows copy it: objects in one file are initialised in the order of their
// definitions.
const std::string k300(300, 'x');

// Two forms name a job: a single argument with at least two slashes, which is split at them, or
// three and more arguments. Exactly two arguments name none, even with slashes inside. Empty path
// fields are accepted. The number is read up to the first character that does not belong to it,
// counts as 0 when it has no digits, and is held to the int32 range.
const std::vector<CommandLineCase> kCommandLines = {
    {"none", {}, "", "", std::nullopt, true},
    {"one field", {"doc.xps"}, "", "", std::nullopt, true},
    {"one slash", {"doc.xps/doc.dat"}, "", "", std::nullopt, true},
    {"two arguments", {"doc.xps", "doc.dat"}, "", "", std::nullopt, true},
    {"two arguments with slashes", {"doc.xps/doc.dat/7", "x"}, "", "", std::nullopt, false},
    {"split", {"doc.xps/doc.dat/7"}, "doc.xps", "doc.dat", "xps7pipe", true},
    {"three", {"/a/doc.xps", "/a/doc.dat", "7"}, "/a/doc.xps", "/a/doc.dat", "xps7pipe", true},
    {"more than three", {"a.xps", "a.dat", "5", "9", "x"}, "a.xps", "a.dat", "xps5pipe", false},
    {"split, first field missing", {"/doc.dat/3"}, "", "doc.dat", "xps3pipe", false},
    {"split, second field missing", {"doc.xps//3"}, "doc.xps", "", "xps3pipe", false},
    {"split, number missing", {"doc.xps/doc.dat/"}, "doc.xps", "doc.dat", "xps0pipe", false},
    {"number 007", {"a/b/007"}, "a", "b", "xps7pipe", true},
    {"number blank 12abc", {"a", "b", " 12abc"}, "a", "b", "xps12pipe", true},
    {"number abc", {"a/b/abc"}, "a", "b", "xps0pipe", true},
    {"number empty", {"a", "b", ""}, "a", "b", "xps0pipe", false},
    {"number -3", {"a/b/-3"}, "a", "b", "xps-3pipe", true},
    {"number 123", {"a", "b", "123"}, "a", "b", "xps123pipe", false},
    {"number 4/9", {"a/b/4/9"}, "a", "b", "xps4pipe", true},
    {"number +8 after white space", {"a", "b", "\t\n +8"}, "a", "b", "xps8pipe", false},
    {"number sign then blank", {"a", "b", "- 3"}, "a", "b", "xps0pipe", false},
    {"number beyond 32 bits", {"a", "b", "99999999999"}, "a", "b", "xps2147483647pipe", false},
    {"number below 32 bits", {"a", "b", "-99999999999"}, "a", "b", "xps-2147483648pipe", false},
    // The field keeps 19 units: the digits after them are lost.
    {"number cut to 19 units", {"a", "b", "0000000000000000000123"}, "a", "b", "xps0pipe", false},
    {"paths cut to 259 units", {k300, k300, "1"}, k300.substr(0, 259), k300.substr(0, 259),
     "xps1pipe", false},
    {"split paths cut to 259 units", {k300 + "/" + k300 + "/2"}, k300.substr(0, 259),
     k300.substr(0, 259), "xps2pipe", false},
};

// GoogleTest finds this overload through the argument's namespace and shows the label in its
// messages instead of the struct's raw bytes.
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.label; }

// GoogleTest allows only letters, digits and underscores here and wants each name once in a suite:
// "number 4/9" becomes "number_4_9", so two labels must not differ in punctuation alone.
std::string case_name(const ::testing::TestParamInfo<CommandLineCase>& info) {
    std::string n;
    for (char ch : std::string(info.param.label)) {
        // isalnum is undefined for negative values, which a plain char can hold; hence the cast.
        n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return n;
}

// The rows left out, such as those with 300-character paths, are checked in process only.
std::vector<CommandLineCase> end_to_end_cases() {
    std::vector<CommandLineCase> out;
    for (const auto& c : kCommandLines) {
        if (c.end_to_end) out.push_back(c);
    }
    return out;
}

// Two fixtures without members: GoogleTest ties parameters to the suite, so each can run its own
// choice of rows.
class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};
class CommandLineRun : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, FieldsAndPipeName) {
    const CommandLineCase& c = GetParam();
    // All strings must be in place before argv takes pointers into them, because a growing vector
    // moves its strings and a short string keeps its text inside the object.
    std::vector<std::u16string> wide{u"/usr/lib/dravlin"};
    for (const auto& a : c.args) wide.push_back(utf8_to_utf16(a));
    std::vector<const char16_t*> argv;
    for (const auto& w : wide) argv.push_back(w.c_str());
    // The closing null follows the layout of a real argv and is not part of the count passed on.
    argv.push_back(nullptr);
    char16_t input[platform::kPathCapacity], info[platform::kPathCapacity], number[kPipeNumberCapacity];
    const bool ok =
        split_command_line(static_cast<int>(wide.size()), argv.data(), input, info, number);
    ASSERT_EQ(ok, c.pipe_name.has_value());
    // The output fields are compared only when the line names a job.
    if (!ok) return;
    EXPECT_EQ(utf16_to_utf8(input), c.input);
    EXPECT_EQ(utf16_to_utf8(info), c.info);
    char16_t name[kPipeNameCapacity];
    // The number text goes through the parser first, so " 12abc" arrives here as 12 and yields
    // "xps12pipe".
    build_pipe_name(u"", parse_pipe_number(number), name);
    EXPECT_EQ(utf16_to_utf8(name), *c.pipe_name);
}

// Connects to `pipe_name` as a peer, sends "hello" (no valid request) and
// returns the program's one answer; nullopt, with a failure, when it does
// not connect or answers otherwise.
std::optional<std::string> say_hello(const std::string& pipe_name) {
    peer::PeerOptions options;
    options.pipe_name = pipe_name;
    options.first_message = peer::wire_text("hello");
    options.connect_timeout_ms = 10000;
    options.receive_timeout_ms = 10000;
    const peer::PeerResult r = peer::run_peer(options);
    // ASSERT macros need a void function, so the failure is recorded with ADD_FAILURE and the
    // empty result lets the caller stop.
    if (!r.connected) {
        ADD_FAILURE() << "no connection to " << pipe_name;
        return std::nullopt;
    }
    if (r.messages.size() != 1) {
        ADD_FAILURE() << r.messages.size() << " messages instead of one on " << pipe_name;
        return std::nullopt;
    }
    return r.messages[0];
}

// The program ends at once when no job is named, and serves exactly the
// pipe name of the table otherwise (with a prefix of its own, so that test
// processes never share a name).
TEST_P(CommandLineRun, ServesThePipeName) {
    const CommandLineCase& c = GetParam();
    const std::string pfx = test::unique_prefix();
    // The prefix is put into the executable's name, from which the program takes it for its pipe
    // name: run as "ABCdravlin" with number 7, it serves "ABCxps7pipe".
    test::ProgramRun run(pfx + "dravlin", c.args);
    ASSERT_TRUE(run.started());
    if (!c.pipe_name) {
        EXPECT_EQ(run.wait_exit(10000), 0);
        EXPECT_EQ(run.output(), "");
        return;
    }
    const std::optional<std::string> reply = say_hello(pfx + *c.pipe_name);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, peer::wire_text("this message is not valid"));
    EXPECT_EQ(run.output(), "");
}

// The instances get names such as "Forms/CommandLine.FieldsAndPipeName/split", which is what a
// test filter has to match.
INSTANTIATE_TEST_SUITE_P(Forms, CommandLine, ::testing::ValuesIn(kCommandLines), case_name);
INSTANTIATE_TEST_SUITE_P(Forms, CommandLineRun, ::testing::ValuesIn(end_to_end_cases()),
                         case_name);

// `exe_path` is a whole path in the in-process test, but just the name to run under in the test
// through the program.
struct PrefixCase {
    const char* exe_path;
    const char* prefix;
};

// More units than a prefix can hold; the row that uses it expects 49 of the 60 to remain.
const std::string k60(60, 'p');
const std::string kLongPrefixPath = "/opt/" + k60 + "dravlin";

// The prefix is what stands between the last slash and the final seven units. With
// "/opt/drv/rasterizer" the cut leaves "/opt/drv/ras", hence "ras". When the cut leaves no slash,
// or the path is shorter than seven units, the prefix is empty.
TEST(Prefix, FromTheProgramPath) {
    const PrefixCase cases[] = {
        {"/opt/drv/ABCdravlin", "ABC"},
        {"/opt/drv/dravlin", ""},
        // Seven units are cut whatever they are.
        {"/opt/drv/rasterizer", "ras"},
        {"/opt/drv/ABCdravlin.bin", "ABCdrav"},
        {"/dravlin", ""},
        {"ABCdravlin", ""},  // no "/" left
        {"dravlin", ""},
        {"abc", ""},
        {"", ""},
        {"/a/b", ""},
        {kLongPrefixPath.c_str(), "ppppppppppppppppppppppppppppppppppppppppppppppppp"},  // 49
    };
    for (const auto& c : cases) {
        char16_t out[kPrefixCapacity];
        build_prefix(utf8_to_utf16(c.exe_path).c_str(), out);
        EXPECT_EQ(utf16_to_utf8(out), c.prefix) << c.exe_path;
    }
}

TEST(PipeName, PrefixNumberAndTemplate) {
    char16_t name[kPipeNameCapacity];
    build_pipe_name(u"ABC", 7, name);
    EXPECT_EQ(utf16_to_utf8(name), "ABCxps7pipe");
    build_pipe_name(u"ABC", INT32_MIN, name);
    EXPECT_EQ(utf16_to_utf8(name), "ABCxps-2147483648pipe");
    // One unit less than the capacity, which leaves room for the terminator.
    const std::u16string longest(kPrefixCapacity - 1, u'p');
    // INT32_MIN takes 11 characters, as many as an int32 can need, so with the longest prefix this
    // is the longest name that can arise. The whole text is compared, so a buffer too small for it
    // would show.
    build_pipe_name(longest.c_str(), INT32_MIN, name);
    EXPECT_EQ(std::u16string(name), longest + u"xps-2147483648pipe");
}

// The prefix comes from the name the program runs under; the pipe number
// keeps these runs apart from other test processes.
TEST(Prefix, ThroughTheProgram) {
    const PrefixCase cases[] = {
        {"ABCdravlin", "ABC"},
        {"dravlin", ""},
        {"rasterizer", "ras"},
    };
    for (const auto& c : cases) {
        const std::string number = std::to_string(test::unique_pipe_number());
        test::ProgramRun run(c.exe_path, {"doc.xps", "doc.dat", number});
        // A failed ASSERT leaves the test function, so the rows after it are not run.
        ASSERT_TRUE(run.started());
        const std::optional<std::string> reply = say_hello(std::string(c.prefix) + "xps" + number + "pipe");
        ASSERT_TRUE(reply);
        // The refusal "this message is not valid" has 25 UTF-16 units, so 50 bytes on the wire.
        // The reply itself shows that the program was serving the name with the expected prefix.
        EXPECT_EQ(reply->size(), 50u);
    }
}

}  // namespace
}  // namespace dravlin

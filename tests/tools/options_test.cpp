// xps2pxl's command line parsed again and again in one process, as a
// fuzzer or a program embedding the parser does: each parse starts afresh,
// whatever the one before left half read.
#include "xps2pxl/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravlin {
namespace {

std::optional<xps2pxl::Options> parse(std::vector<std::string> words, std::string* error) {
    words.insert(words.begin(), "xps2pxl");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return xps2pxl::parse_options(static_cast<int>(words.size()), argv.data(), error);
}

struct Pair {
    const char* name;
    std::vector<std::string> first;  // stops inside a cluster of letters, or fails
};

const Pair kFirstParses[] = {
    {"help_inside_a_cluster", {"-hq", "a.xps"}},
    {"version_inside_a_cluster", {"-Vv", "a.xps"}},
    {"unknown_letter_inside_a_cluster", {"-xq", "a.xps"}},
    {"missing_value", {"a.xps", "-o"}},
    {"bad_value", {"--copies", "0", "-qv", "a.xps"}},
};

class ParsedAgain : public ::testing::TestWithParam<Pair> {};

TEST_P(ParsedAgain, StartsAfresh) {
    std::string error;
    parse(GetParam().first, &error);
    error.clear();
    const auto options = parse({"b.xps", "--copies", "2"}, &error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->action, xps2pxl::Options::Action::Convert);
    EXPECT_EQ(options->verbosity, Verbosity::Normal);
    EXPECT_EQ(options->input, "b.xps");
    EXPECT_EQ(options->request.job.copies, 2);
}

INSTANTIATE_TEST_SUITE_P(Options, ParsedAgain, ::testing::ValuesIn(kFirstParses),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dravlin

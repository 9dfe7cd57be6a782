/*
 * Feeds argument lists to the command line parser and checks what it stores or which error it
 * returns. A list starts with the program name, which is skipped. parse gives nullopt on success
 * and otherwise a sentence for the user; the values, flags and inputs are read afterwards.
 */
#include "OptionParser.h"

#include <gtest/gtest.h>

namespace nimbra::cli {
namespace {

// Covers the kinds of option: a value with a short letter, a value without one (0), and a plain
// flag.
OptionParser MakeParser() {
    return OptionParser({{"output", 'o', true}, {"scale", 0, true}, {"force", 0, false}});
}

// "-o=x=y.pdf" is split at the first equals sign, "-1" after --scale is its value, the last
// repetition wins, and "--" turns the rest into inputs.
TEST(OptionParserTest, ReadsValuesInEveryWrittenForm) {
    const struct {
        std::vector<std::string> arguments;
        std::string scale;
        std::string output;
        std::vector<std::string> inputs;
    } cases[] = {
        {{"p", "--scale", "50", "a"}, "50", "", {"a"}},
        {{"p", "--scale=50", "a"}, "50", "", {"a"}},
        {{"p", "-scale", "50", "a"}, "50", "", {"a"}},
        {{"p", "-scale=", "a"}, "", "", {"a"}},
        {{"p", "-o", "out.pdf", "a", "b"}, "", "out.pdf", {"a", "b"}},
        {{"p", "-o=x=y.pdf"}, "", "x=y.pdf", {}},
        {{"p", "--scale", "-1"}, "-1", "", {}},
        {{"p", "--scale", "1", "--scale", "2"}, "2", "", {}},
        {{"p", "a", "--", "--scale", "-"}, "", "", {"a", "--scale", "-"}},
        {{"p", "-", "a"}, "", "", {"-", "a"}},
    };
    for (const auto& c : cases) {
        OptionParser parser = MakeParser();
        ASSERT_EQ(parser.parse(c.arguments), std::nullopt) << c.arguments[1];
        EXPECT_EQ(parser.value("scale"), c.scale) << c.arguments[1];
        EXPECT_EQ(parser.value("output"), c.output) << c.arguments[1];
        EXPECT_EQ(parser.positionalArguments(), c.inputs) << c.arguments[1];
    }
}

// Unknown options are named without dashes, the others as written.
TEST(OptionParserTest, NamesTheOptionInEachError) {
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"p", "--scales", "1"}, "Unknown option 'scales'."},
        {{"p", "-x"}, "Unknown option 'x'."},
        {{"p", "a", "--scale"}, "Missing value after '--scale'."},
        {{"p", "-o"}, "Missing value after '-o'."},
        {{"p", "--force=yes"}, "Unexpected value after '--force'."},
    };
    for (const auto& c : cases) {
        OptionParser parser = MakeParser();
        EXPECT_EQ(parser.parse(c.arguments), c.error);
    }
}

TEST(OptionParserTest, FlagsAreSetOnlyWhenGiven) {
    OptionParser parser = MakeParser();
    ASSERT_EQ(parser.parse({"p", "a"}), std::nullopt);
    EXPECT_FALSE(parser.isSet("force"));
    // Parsing again starts afresh: the inputs are one "a", not two.
    ASSERT_EQ(parser.parse({"p", "--force", "a"}), std::nullopt);
    EXPECT_TRUE(parser.isSet("force"));
    EXPECT_EQ(parser.positionalArguments(), std::vector<std::string>{"a"});
}

} // namespace
} // namespace nimbra::cli

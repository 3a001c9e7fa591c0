// The front ends' option reader.

#include "apps/command_line/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qav::apps {
namespace {

// --db must be given and takes a value, -o takes a value, and --yes is a flag with the alias -y.
// Results are keyed by the long name, so -y is reported as "--yes" with an empty value.
constexpr OptionSpec kOptions[] = {
    {.name = "--db", .required = true},
    {.name = "-o"},
    {.name = "--yes", .flag = true, .alias = "-y"},
};

TEST(CommandLine, ReadsValuesFlagsAndAliases) {
    std::string error;
    // A value may follow after "=" or as the next argument, and the next argument is taken as the
    // value even when it starts with dashes.
    const std::vector<std::string> args = {"--db=host=a port=5", "-y", "-o", "--file with blanks"};
    const auto values = ParseOptions(args, kOptions, error);
    ASSERT_TRUE(values) << error;
    EXPECT_EQ(*values,
              (OptionValues{{"--db", "host=a port=5"}, {"-o", "--file with blanks"}, {"--yes", ""}}));

    const std::vector<std::string> empty = {"--db="};
    // "--db=" gives an empty value, which still counts as present for a required option.
    EXPECT_EQ(ParseOptions(empty, kOptions, error), (OptionValues{{"--db", ""}}));

    // Where repeats are allowed, the last value stands.
    const std::vector<std::string> again = {"--db", "a", "-y", "--db=b", "--yes"};
    // By default any repeat fails the parse, even one given once as -y and once as --yes.
    // Repeats::lastWins keeps the last value instead, so --db ends as "b".
    EXPECT_FALSE(ParseOptions(again, kOptions, error));
    EXPECT_EQ(ParseOptions(again, kOptions, error, Repeats::lastWins),
              (OptionValues{{"--db", "b"}, {"--yes", ""}}));
}

TEST(CommandLine, RefusesWhatItCannotRead) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // A flag rejects "=1", and the "=" form is not accepted for -o, so "-o=f" is read as an
    // unknown name. The missing required --db is reported only when nothing else went wrong.
    const Case cases[] = {
        {{"--db", "x", "--what"}, "unknown option --what"},
        {{"--db", "x", "extra"}, "unknown option extra"},
        {{"--db"}, "--db needs a value"},
        {{"--db", "x", "--yes=1"}, "--yes takes no value"},
        {{"--db", "x", "--yes", "-y"}, "--yes is given twice"},
        {{"--db=x", "--db", "y"}, "--db is given twice"},
        {{"-o", "f"}, "--db is missing"},
        {{"-o=f", "--db", "x"}, "unknown option -o=f"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseOptions(c.args, kOptions, error)) << c.args.front();
        EXPECT_EQ(error, c.error) << c.args.front();
    }
}

TEST(CommandLine, WholeNumbersInRangeOnly) {
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    // Only plain decimal digits within the bounds are accepted. Signs, blanks and trailing
    // characters give nullopt, leading zeros are allowed ("007" is 7), and a value too large for
    // int also gives nullopt.
    const Case cases[] = {{"0", 0},
                          {"65535", 65535},
                          {"007", 7},
                          {"65536", std::nullopt},
                          {"", std::nullopt},
                          {"-1", std::nullopt},
                          {"+1", std::nullopt},
                          {" 1", std::nullopt},
                          {"1x", std::nullopt},
                          {"9999999999", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseWholeNumber(c.text, 0, 65535), c.value) << '"' << c.text << '"';
}

} // namespace
} // namespace qav::apps

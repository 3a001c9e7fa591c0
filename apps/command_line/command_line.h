#pragma once

// The one command-line option reader of the front ends.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qav::apps {

/// One option a command accepts; a flag takes no value.
struct OptionSpec {
    std::string_view name;       ///< "--dir", or a short name such as "-o"
    bool flag = false;           ///< takes no value
    bool required = false;       ///< the command line must give it
    std::string_view alias = {}; ///< another spelling ("-y" for "--yes"), stored under `name`
};

/// The options given, by their name; a flag's value is empty.
using OptionValues = std::map<std::string, std::string, std::less<>>;

/// What an option given again means.
enum class Repeats {
    refused,  ///< a mistake
    lastWins, ///< the later value replaces the earlier (a wrapper may add to a base command line)
};

/// Reads "--name value", "--name=value", "-x value" and flags for the options in @p known.
/// Nothing, with @p error saying why, for an unknown word, a missing value, a flag given a
/// value, an option given again when @p repeats refuses it, or a required one left out.
std::optional<OptionValues> ParseOptions(std::span<const std::string> args, std::span<const OptionSpec> known,
                                         std::string& error, Repeats repeats = Repeats::refused);

/// A whole number from @p low to @p high written in decimal digits only; nothing otherwise.
std::optional<int> ParseWholeNumber(std::string_view text, int low, int high);

} // namespace qav::apps

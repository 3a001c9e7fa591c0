/*
 * Matches command-line words against a table of known options and builds a map from option name to
 * value. Instead of throwing, it reports the first problem in an error string. It also reads
 * bounded whole numbers.
 */
#include "apps/command_line/command_line.h"

#include <algorithm>

namespace qav::apps {

std::optional<OptionValues> ParseOptions(std::span<const std::string> args, std::span<const OptionSpec> known,
                                         std::string& error, Repeats repeats) {
    OptionValues values;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view word = args[i];
        std::optional<std::string> inlineValue;
        // Only a "--" word is split at "=": "--dir=/tmp" gives "--dir" and "/tmp", while "-o=x"
        // stays whole and is unknown.
        if (const auto eq = word.find('='); word.starts_with("--") && eq != std::string_view::npos) {
            inlineValue = std::string(word.substr(eq + 1));
            word = word.substr(0, eq);
        }
        const auto spec = std::find_if(known.begin(), known.end(), [&](const OptionSpec& o) {
            return word == o.name || (!o.alias.empty() && word == o.alias);
        });
        if (spec == known.end()) {
            error = "unknown option " + std::string(word);
            return std::nullopt;
        }
        std::string value;
        if (spec->flag) {
            if (inlineValue) {
                error = std::string(spec->name) + " takes no value";
                return std::nullopt;
            }
        } else if (inlineValue) {
            value = std::move(*inlineValue);
        } else if (i + 1 < args.size()) {
            // The next word is taken even when it looks like an option: "--dir --yes" gives
            // "--dir" the value "--yes".
            value = args[++i];
        } else {
            error = std::string(spec->name) + " needs a value";
            return std::nullopt;
        }
        // An alias is stored under the main name, so "-y" then "--yes" counts as a repeat.
        const auto [at, added] = values.emplace(spec->name, value);
        if (added) continue;
        if (repeats == Repeats::refused) {
            error = std::string(spec->name) + " is given twice";
            return std::nullopt;
        }
        at->second = std::move(value);
    }
    // Checked after all the words, so an error in the words is reported ahead of a missing option.
    for (const OptionSpec& o : known)
        if (o.required && !values.count(o.name)) {
            error = std::string(o.name) + " is missing";
            return std::nullopt;
        }
    return values;
}

std::optional<int> ParseWholeNumber(std::string_view text, int low, int high) {
    // Nine digits at most keeps the value at or below 999999999, within int, so the loop cannot
    // overflow. A sign or blank is refused, and "007" reads as 7.
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    if (value < low || value > high) return std::nullopt;
    return value;
}

} // namespace qav::apps

#include "script/pg_expr_text.h"

#include <array>
#include <utility>

namespace qav::script {
namespace {

/// Index of the ")" that closes the "(" at @p open, or npos when it is not closed.
std::size_t matchingClose(const std::string& s, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\'' || c == '"') {
            // Quoted text: a doubled quote stands for one; in E'...' a backslash escapes.
            const bool escapes = c == '\'' && i > 0 && (s[i - 1] == 'E' || s[i - 1] == 'e');
            for (++i; i < s.size(); ++i) {
                if (escapes && s[i] == '\\') {
                    ++i;
                    continue;
                }
                if (s[i] == c) {
                    if (i + 1 < s.size() && s[i + 1] == c) {
                        ++i;
                        continue;
                    }
                    break;
                }
            }
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return i;
        }
    }
    return std::string::npos;
}

} // namespace

std::string ExprRemoveParents(const std::string& aValue) {
    std::string s = aValue;
    while (s.size() >= 4 && s.compare(0, 2, "((") == 0 && s.compare(s.size() - 2, 2, "))") == 0 &&
           matchingClose(s, 0) == s.size() - 1 && matchingClose(s, 1) == s.size() - 2)
        s = s.substr(1, s.size() - 2);
    return s;
}

std::string NormalizeDefValue(const std::string& aValue) {
    // The server prints a default written as current_timestamp / current_date in capitals; those
    // map to the same text so that a created column compares equal to its master.
    static const std::array<std::pair<const char*, const char*>, 7> kTable = {{
        {"('now'::text)::date", "current_date"},
        {"''::character varying", "''"},
        {"''::text", "''"},
        {"('now'::text)::timestamp(6) with time zone", "current_timestamp"},
        {"now()", "current_timestamp"},
        {"CURRENT_TIMESTAMP", "current_timestamp"},
        {"CURRENT_DATE", "current_date"},
    }};
    for (const auto& [from, to] : kTable)
        if (aValue == from) return to;
    return aValue;
}

} // namespace qav::script

/*
 * Rewrites :NAME parameters to $n in one pass over the text. Quoted texts and comments, found by
 * the shared lexer, are copied untouched, and "::" casts pass through. Each new name gets the next
 * number, while a repeated name reuses the number of its first use.
 */
#include "access/named_params.h"

#include "structure/sql_lexing.h"

namespace qav::access {

using structure::isIdentChar;
using structure::isIdentStart;
using structure::skipQuotedOrComment;
namespace {

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool sameNameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

NamedParamSql bindNamedParams(std::string_view sql) {
    NamedParamSql out;
    out.text.reserve(sql.size());
    std::size_t i = 0;
    while (i < sql.size()) {
        const std::size_t skipped = skipQuotedOrComment(sql, i);
        if (skipped != i) {
            out.text.append(sql.substr(i, skipped - i));
            i = skipped;
            continue;
        }
        // Checked before the parameter case, so "x::int" stays a cast and not a parameter named
        // int.
        if (sql[i] == ':' && i + 1 < sql.size() && sql[i + 1] == ':') { // a cast
            out.text.append("::");
            i += 2;
            continue;
        }
        if (sql[i] == ':' && i + 1 < sql.size() && isIdentStart(sql[i + 1])) {
            std::size_t end = i + 1;
            // A '$' ends the name here even where isIdentChar accepts it.
            while (end < sql.size() && isIdentChar(sql[end]) && sql[end] != '$')
                ++end;
            const std::string_view name = sql.substr(i + 1, end - i - 1);
            std::size_t number = 0;
            // Linear search in first-use order: for "select :a, :B, :A" the names are {a, B} and
            // the text becomes "select $1, $2, $1".
            while (number < out.names.size() && !sameNameNoCase(out.names[number], name))
                ++number;
            if (number == out.names.size()) out.names.emplace_back(name);
            out.text += '$';
            out.text += std::to_string(number + 1);
            i = end;
            continue;
        }
        out.text += sql[i];
        ++i;
    }
    return out;
}

} // namespace qav::access

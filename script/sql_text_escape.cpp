#include "script/sql_text_escape.h"

#include <algorithm>

#include "structure/sql_lexing.h"
#include "structure/quoting.h"

namespace qav::script {
namespace {

using structure::appendEscapeStringChar;
using structure::appendUnicodeEscapeChar;
using structure::isControlChar;

bool hasControlChar(std::string_view s) {
    return std::any_of(s.begin(), s.end(), isControlChar);
}

/// Whether the quote at @p pos is preceded by E standing as a word of its own.
bool hasEscapePrefix(std::string_view sql, std::size_t pos) {
    return pos >= 1 && (sql[pos - 1] == 'E' || sql[pos - 1] == 'e') &&
           (pos < 2 || !structure::isIdentChar(sql[pos - 2]));
}

/// Whether the quote at @p pos is preceded by "U&" standing as a word of its own.
bool hasUnicodePrefix(std::string_view sql, std::size_t pos) {
    return pos >= 2 && sql[pos - 1] == '&' && (sql[pos - 2] == 'U' || sql[pos - 2] == 'u') &&
           (pos < 3 || !structure::isIdentChar(sql[pos - 3]));
}

/// The body of an E'' string with its raw control characters escaped. A backslash that
/// escapes a raw control character is dropped: "\<LF>" reads as LF.
std::string escapeInEscapeString(std::string_view body) {
    std::string r;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\\' && i + 1 < body.size()) {
            if (isControlChar(body[i + 1])) {
                appendEscapeStringChar(r, body[++i]);
            } else {
                r += c;
                r += body[++i];
            }
        } else if (isControlChar(c)) {
            appendEscapeStringChar(r, c);
        } else {
            r += c;
        }
    }
    return r;
}

/// The body of a U& form (default escape character) with raw control characters escaped.
std::string escapeInUnicodeForm(std::string_view body) {
    std::string r;
    for (char c : body) {
        if (isControlChar(c))
            appendUnicodeEscapeChar(r, c);
        else
            r += c;
    }
    return r;
}

/// A plain '' string body (quotes doubled, backslash literal) as an E'' body.
std::string plainToEscapeBody(std::string_view body) {
    std::string r;
    for (char c : body)
        appendEscapeStringChar(r, c); // "''" passes through as it is
    return r;
}

/// The token [pos, end) rewritten, or empty when it needs no change.
std::string rewriteToken(std::string_view sql, std::size_t pos, std::size_t end) {
    const std::string_view token = sql.substr(pos, end - pos);
    if (!hasControlChar(token)) return {};
    const char open = token.front();
    const bool closed = token.size() >= 2 && token.back() == open;
    if (open == '\'' && closed) {
        const std::string_view body = token.substr(1, token.size() - 2);
        if (hasEscapePrefix(sql, pos)) return "'" + escapeInEscapeString(body) + "'";
        if (hasUnicodePrefix(sql, pos)) return "'" + escapeInUnicodeForm(body) + "'";
        if (pos > 0 && structure::isIdentChar(sql[pos - 1])) return {}; // B'', X'', N'' ...
        return "E'" + plainToEscapeBody(body) + "'";
    }
    if (open == '"' && closed) {
        const std::string_view body = token.substr(1, token.size() - 2);
        if (hasUnicodePrefix(sql, pos)) return "\"" + escapeInUnicodeForm(body) + "\"";
        std::string r = "U&\"";
        for (char c : body)
            appendUnicodeEscapeChar(r, c); // "" passes through as it is
        return r + "\"";
    }
    if (open == '$') {
        const std::size_t tagLen = token.find('$', 1) + 1;
        if (tagLen == 0 || token.size() < 2 * tagLen) return {};
        const std::string_view body = token.substr(tagLen, token.size() - 2 * tagLen);
        std::string r = "E'";
        for (char c : body) {
            if (c == '\'')
                r += "''";
            else
                appendEscapeStringChar(r, c);
        }
        return r + "'";
    }
    return {}; // comments keep their line breaks
}

} // namespace

std::string EscapeControlCharsInQuotes(std::string_view sql) {
    std::string out;
    out.reserve(sql.size());
    std::size_t pos = 0;
    while (pos < sql.size()) {
        const std::size_t end = structure::skipQuotedOrComment(sql, pos);
        if (end == pos) {
            out += sql[pos++];
            continue;
        }
        std::string rewritten = rewriteToken(sql, pos, end);
        if (rewritten.empty())
            out.append(sql.substr(pos, end - pos));
        else
            out += rewritten;
        pos = end;
    }
    return out;
}

bool HasControlCharsInQuotes(std::string_view sql) {
    std::size_t pos = 0;
    while (pos < sql.size()) {
        const std::size_t end = structure::skipQuotedOrComment(sql, pos);
        if (end == pos) {
            ++pos;
            continue;
        }
        const char open = sql[pos];
        if ((open == '\'' || open == '"' || open == '$') && hasControlChar(sql.substr(pos, end - pos)))
            return true;
        pos = end;
    }
    return false;
}

} // namespace qav::script

#include "structure/sql_lexing.h"

namespace qav::structure {
namespace {

bool isAsciiAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isHighByte(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

/// End of a '' string whose opening quote is at @p pos; backslashes escape only in E'' strings.
std::size_t skipString(std::string_view sql, std::size_t pos, bool backslashEscapes) {
    std::size_t i = pos + 1;
    while (i < sql.size()) {
        const char c = sql[i];
        if (backslashEscapes && c == '\\') {
            i += 2;
        } else if (c == '\'') {
            if (i + 1 < sql.size() && sql[i + 1] == '\'')
                i += 2;
            else
                return i + 1;
        } else {
            ++i;
        }
    }
    return sql.size();
}

std::size_t skipQuotedIdent(std::string_view sql, std::size_t pos) {
    std::size_t i = pos + 1;
    while (i < sql.size()) {
        if (sql[i] == '"') {
            if (i + 1 < sql.size() && sql[i + 1] == '"')
                i += 2;
            else
                return i + 1;
        } else {
            ++i;
        }
    }
    return sql.size();
}

/// Length of the opening delimiter of a dollar quote at @p pos ("$$" or "$tag$"), 0 when the
/// "$" there opens none ("$1" is a positional parameter, not a quote).
std::size_t dollarTagLength(std::string_view sql, std::size_t pos) {
    std::size_t i = pos + 1;
    if (i < sql.size() && sql[i] != '$' && !isIdentStart(sql[i])) return 0;
    while (i < sql.size() && sql[i] != '$') {
        if (!isIdentChar(sql[i])) return 0;
        ++i;
    }
    return i < sql.size() ? i - pos + 1 : 0;
}

std::size_t skipBlockComment(std::string_view sql, std::size_t pos) {
    int depth = 0;
    std::size_t i = pos;
    while (i < sql.size()) {
        if (sql.compare(i, 2, "/*") == 0) {
            ++depth;
            i += 2;
        } else if (sql.compare(i, 2, "*/") == 0) {
            i += 2;
            if (--depth == 0) return i;
        } else {
            ++i;
        }
    }
    return sql.size();
}

} // namespace

bool isIdentStart(char c) {
    return isAsciiAlpha(c) || c == '_' || isHighByte(c);
}

bool isIdentChar(char c) {
    return isIdentStart(c) || (c >= '0' && c <= '9') || c == '$';
}

std::size_t skipQuotedOrComment(std::string_view sql, std::size_t pos) {
    if (pos >= sql.size()) return pos;
    const char c = sql[pos];
    const bool afterIdent = pos > 0 && isIdentChar(sql[pos - 1]);
    switch (c) {
    case '\'': {
        // E'...' (or e'...') is an escape string unless the E ends a longer word.
        const bool escape = pos > 0 && (sql[pos - 1] == 'E' || sql[pos - 1] == 'e') &&
                            (pos < 2 || !isIdentChar(sql[pos - 2]));
        return skipString(sql, pos, escape);
    }
    case '"':
        return skipQuotedIdent(sql, pos);
    case '-':
        if (sql.compare(pos, 2, "--") == 0) {
            const auto eol = sql.find('\n', pos);
            return eol == std::string_view::npos ? sql.size() : eol + 1;
        }
        return pos;
    case '/':
        return sql.compare(pos, 2, "/*") == 0 ? skipBlockComment(sql, pos) : pos;
    case '$': {
        if (afterIdent) return pos; // a "$" inside a name such as a$b
        const std::size_t tagLen = dollarTagLength(sql, pos);
        if (tagLen == 0) return pos;
        const auto close = sql.find(sql.substr(pos, tagLen), pos + tagLen);
        return close == std::string_view::npos ? sql.size() : close + tagLen;
    }
    default:
        return pos;
    }
}

} // namespace qav::structure

#include "structure/quoting.h"

#include <algorithm>
#include <array>

namespace qav::structure {
namespace {

// Sorted so that the reserved-word test is a binary search. Keep in step with the SQL parser's
// keyword table.
constexpr std::array<std::string_view, 93> kPgReserved = {
    "ALL",
    "ANALYSE",
    "ANALYZE",
    "AND",
    "ANY",
    "ARRAY",
    "AS",
    "ASC",
    "ASYMMETRIC",
    "AUTHORIZATION",
    "BETWEEN",
    "BINARY",
    "BOTH",
    "CASE",
    "CAST",
    "CHECK",
    "COLLATE",
    "COLUMN",
    "CONSTRAINT",
    "CREATE",
    "CROSS",
    "CURRENT_DATE",
    "CURRENT_ROLE",
    "CURRENT_TIME",
    "CURRENT_TIMESTAMP",
    "CURRENT_USER",
    "DEFAULT",
    "DEFERRABLE",
    "DESC",
    "DISTINCT",
    "DO",
    "ELSE",
    "END",
    "EXCEPT",
    "FALSE",
    "FOR",
    "FOREIGN",
    "FREEZE",
    "FROM",
    "FULL",
    "GRANT",
    "GROUP",
    "HAVING",
    "ILIKE",
    "IN",
    "INITIALLY",
    "INNER",
    "INTERSECT",
    "INTO",
    "IS",
    "ISNULL",
    "JOIN",
    "LEADING",
    "LEFT",
    "LIKE",
    "LIMIT",
    "LOCALTIME",
    "LOCALTIMESTAMP",
    "NATURAL",
    "NEW",
    "NOT",
    "NOTNULL",
    "NULL",
    "OFF",
    "OFFSET",
    "OLD",
    "ON",
    "ONLY",
    "OR",
    "ORDER",
    "OUTER",
    "OVERLAPS",
    "PLACING",
    "PRIMARY",
    "REFERENCES",
    "RIGHT",
    "SELECT",
    "SESSION_USER",
    "SIMILAR",
    "SOME",
    "SYMMETRIC",
    "TABLE",
    "THEN",
    "TO",
    "TRAILING",
    "TRUE",
    "UNION",
    "UNIQUE",
    "USER",
    "USING",
    "VERBOSE",
    "WHEN",
    "WHERE",
};

bool isLowerAscii(char c) {
    return c >= 'a' && c <= 'z';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string upperAscii(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        if (isLowerAscii(c)) c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string wrapDoubling(std::string_view text, char open, char close) {
    std::string r;
    r.reserve(text.size() + 2);
    r += open;
    for (char c : text) {
        r += c;
        if (c == close) r += c;
    }
    r += close;
    return r;
}

std::string pgLiteral(std::string_view text) {
    const bool escapeForm =
        std::any_of(text.begin(), text.end(), [](char c) { return c == '\\' || c == '\b'; });
    std::string r;
    r.reserve(text.size() + 3);
    if (escapeForm) r += 'E';
    r += '\'';
    for (char c : text) {
        switch (c) {
        case '\0':
            break; // a PostgreSQL text cannot hold NUL
        case '\'':
            r += "''";
            break;
        case '\\':
            r += "\\\\";
            break;
        case '\b':
            r += "\\b";
            break;
        case '\t':
            r += escapeForm ? "\\t" : "\t";
            break;
        default:
            r += c;
        }
    }
    r += '\'';
    return r;
}

std::string mysqlLiteral(std::string_view text) {
    std::string r = "'";
    for (char c : text) {
        switch (c) {
        case '\'':
        case '"':
        case '\\':
            r += '\\';
            r += c;
            break;
        case '\r':
            r += "\\r";
            break;
        case '\n':
            r += "\\n";
            break;
        case '\b':
            r += "\\b";
            break;
        case '\x1a':
            r += "\\z";
            break;
        case '\t':
            r += "\\t";
            break;
        case '\0':
            r += "\\0";
            break;
        default:
            r += c;
        }
    }
    r += '\'';
    return r;
}

} // namespace

bool isPgReservedWord(std::string_view upperWord) {
    return std::binary_search(kPgReserved.begin(), kPgReserved.end(), upperWord);
}

const std::string_view* pgReservedWords(std::size_t& count) {
    count = kPgReserved.size();
    return kPgReserved.data();
}

bool pgIdentNeedsQuotes(std::string_view ident) {
    if (ident.empty()) return false;
    if (ident[0] != '_' && !isLowerAscii(ident[0])) return true;
    for (std::size_t i = 1; i < ident.size(); ++i) {
        const char c = ident[i];
        if (c != '$' && c != '_' && !isDigit(c) && !isLowerAscii(c)) return true;
    }
    return isPgReservedWord(upperAscii(ident));
}

std::string pgQuoteIdent(std::string_view ident) {
    if (!pgIdentNeedsQuotes(ident)) return std::string(ident);
    return wrapDoubling(ident, '"', '"');
}

std::string oledbQuoteIdent(std::string_view ident, TIdentQuoteType quote) {
    switch (quote) {
    case TIdentQuoteType::iqSingleQuote:
        return wrapDoubling(ident, '\'', '\'');
    case TIdentQuoteType::iqDoubleQuote:
        return wrapDoubling(ident, '"', '"');
    case TIdentQuoteType::iqBrackQuote:
        return wrapDoubling(ident, '[', ']');
    default:
        return std::string(ident);
    }
}

std::string sqlStringLiteral(std::string_view text, TDatabaseType dbType) {
    switch (dbType) {
    case TDatabaseType::dbPostgreSQL:
        return pgLiteral(text);
    case TDatabaseType::dbMySQL:
        return mysqlLiteral(text);
    default:
        return wrapDoubling(text, '\'', '\'');
    }
}

} // namespace qav::structure

/*
 * Builds the text of identifiers and string literals for generated SQL. A PostgreSQL name stays
 * bare only when it is lower-case ASCII letters, digits, underscores or dollars and appears in
 * neither keyword table. Otherwise it is double-quoted, or written as U&"..." when it holds
 * control characters. Literals follow the database family: PostgreSQL switches to E'' when a
 * backslash or control character appears, MySQL uses backslash escapes, and the others double
 * single quotes. Both keyword tables must stay sorted for their binary searches. Made-up object
 * names are cut to PostgreSQL's byte limit at UTF-8 boundaries and numbered until the caller's
 * test finds them free.
 */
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

// Every keyword that PostgreSQL 17 reserves (R), or allows as a column name only (C), or as a
// function or type name only (T): pg_get_keywords() with catcode R, T or C. A name from this
// list is always quoted, whatever it names. Sorted (bytewise) for the binary search; the db
// tests compare it with the server's own list.
constexpr std::array<std::string_view, 164> kPgQuotedKeywords = {
    "all",
    "analyse",
    "analyze",
    "and",
    "any",
    "array",
    "as",
    "asc",
    "asymmetric",
    "authorization",
    "between",
    "bigint",
    "binary",
    "bit",
    "boolean",
    "both",
    "case",
    "cast",
    "char",
    "character",
    "check",
    "coalesce",
    "collate",
    "collation",
    "column",
    "concurrently",
    "constraint",
    "create",
    "cross",
    "current_catalog",
    "current_date",
    "current_role",
    "current_schema",
    "current_time",
    "current_timestamp",
    "current_user",
    "dec",
    "decimal",
    "default",
    "deferrable",
    "desc",
    "distinct",
    "do",
    "else",
    "end",
    "except",
    "exists",
    "extract",
    "false",
    "fetch",
    "float",
    "for",
    "foreign",
    "freeze",
    "from",
    "full",
    "grant",
    "greatest",
    "group",
    "grouping",
    "having",
    "ilike",
    "in",
    "initially",
    "inner",
    "inout",
    "int",
    "integer",
    "intersect",
    "interval",
    "into",
    "is",
    "isnull",
    "join",
    "json",
    "json_array",
    "json_arrayagg",
    "json_exists",
    "json_object",
    "json_objectagg",
    "json_query",
    "json_scalar",
    "json_serialize",
    "json_table",
    "json_value",
    "lateral",
    "leading",
    "least",
    "left",
    "like",
    "limit",
    "localtime",
    "localtimestamp",
    "merge_action",
    "national",
    "natural",
    "nchar",
    "none",
    "normalize",
    "not",
    "notnull",
    "null",
    "nullif",
    "numeric",
    "offset",
    "on",
    "only",
    "or",
    "order",
    "out",
    "outer",
    "overlaps",
    "overlay",
    "placing",
    "position",
    "precision",
    "primary",
    "real",
    "references",
    "returning",
    "right",
    "row",
    "select",
    "session_user",
    "setof",
    "similar",
    "smallint",
    "some",
    "substring",
    "symmetric",
    "system_user",
    "table",
    "tablesample",
    "then",
    "time",
    "timestamp",
    "to",
    "trailing",
    "treat",
    "trim",
    "true",
    "union",
    "unique",
    "user",
    "using",
    "values",
    "varchar",
    "variadic",
    "verbose",
    "when",
    "where",
    "window",
    "with",
    "xmlattributes",
    "xmlconcat",
    "xmlelement",
    "xmlexists",
    "xmlforest",
    "xmlnamespaces",
    "xmlparse",
    "xmlpi",
    "xmlroot",
    "xmlserialize",
    "xmltable",
};

// Only ASCII ranges are tested, so bytes of multibyte UTF-8 characters count as neither letters
// nor digits and therefore force quoting.
bool isLowerAscii(char c) {
    return c >= 'a' && c <= 'z';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Only a to z change; every other byte is copied as is, e.g. select_1 becomes SELECT_1.
std::string upperAscii(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        if (isLowerAscii(c)) c = static_cast<char>(c - 'a' + 'A');
    return r;
}

// Only the closing character is doubled, e.g. with [ and ] the text a]b[ becomes [a]]b[].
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

// Indexed by a nibble (0 to 15) to spell one hex digit.
const char kHexDigits[] = "0123456789ABCDEF";

std::string pgLiteral(std::string_view text) {
    // One backslash or non-NUL control character anywhere switches the whole literal to the escape
    // form; a NUL alone does not, because it is dropped.
    const bool escapeForm = std::any_of(text.begin(), text.end(),
                                        [](char c) { return c == '\\' || (c != '\0' && isControlChar(c)); });
    std::string r;
    r.reserve(text.size() + 3);
    if (escapeForm) r += 'E';
    r += '\'';
    for (char c : text) {
        if (c == '\0') continue; // a PostgreSQL text cannot hold NUL
        // The single quote is doubled in both forms; in the escape form every other character goes
        // through appendEscapeStringChar, e.g. a'b plus a line feed gives E'a''b\n'.
        if (c == '\'')
            r += "''";
        else if (escapeForm)
            appendEscapeStringChar(r, c);
        else
            r += c;
    }
    r += '\'';
    return r;
}

// Both kinds of quote and the backslash get a backslash in front, some control characters get
// letter escapes, and NUL becomes \0; no quote is doubled, e.g. it's gives 'it\'s'.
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

bool isControlChar(char c) {
    // The byte is read unsigned so that bytes from 0x80 up, such as UTF-8 bytes, are not taken for
    // controls where char is signed.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

void appendEscapeStringChar(std::string& out, char c) {
    switch (c) {
    case '\\':
        out += "\\\\";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\f':
        out += "\\f";
        return;
    default:
        break;
    }
    if (!isControlChar(c)) {
        out += c;
        return;
    }
    // Always two hex digits, so a following hex digit cannot join the escape.
    const auto u = static_cast<unsigned char>(c);
    out += "\\x";
    // u >> 4 picks the high nibble and u & 0xf the low one, e.g. byte 0x1b gives \x1B.
    out += kHexDigits[u >> 4];
    out += kHexDigits[u & 0xf];
}

void appendUnicodeEscapeChar(std::string& out, char c) {
    if (c == '\\') {
        out += "\\\\";
        return;
    }
    if (!isControlChar(c)) {
        out += c;
        return;
    }
    const auto u = static_cast<unsigned char>(c);
    // The backslash is doubled because it is the U& escape character; a control byte takes the
    // four-digit form, e.g. a line feed gives \000A.
    out += "\\00";
    out += kHexDigits[u >> 4];
    out += kHexDigits[u & 0xf];
}

const std::string_view* pgQuotedKeywords(std::size_t& count) {
    count = kPgQuotedKeywords.size();
    return kPgQuotedKeywords.data();
}

// The table is upper case and the search compares bytes exactly, so a lower-case word never
// matches here; the search also needs kPgReserved kept in byte order.
bool isPgReservedWord(std::string_view upperWord) {
    return std::binary_search(kPgReserved.begin(), kPgReserved.end(), upperWord);
}

const std::string_view* pgReservedWords(std::size_t& count) {
    count = kPgReserved.size();
    return kPgReserved.data();
}

bool pgIdentNeedsQuotes(std::string_view ident) {
    // An empty name is reported as needing no quotes, so pgQuoteIdent returns it empty.
    if (ident.empty()) return false;
    // A leading digit, dollar sign or upper-case letter forces quotes, e.g. Order or 1x.
    if (ident[0] != '_' && !isLowerAscii(ident[0])) return true;
    // Names passing the character checks can still need quotes through the keyword tables, e.g.
    // bigint is found only in the lower-case table and select in both.
    for (std::size_t i = 1; i < ident.size(); ++i) {
        const char c = ident[i];
        // Later characters may also be digits or dollars; a space, hyphen or non-ASCII byte forces
        // quotes.
        if (c != '$' && c != '_' && !isDigit(c) && !isLowerAscii(c)) return true;
    }
    // Here the name is lower-case ASCII already.
    return std::binary_search(kPgQuotedKeywords.begin(), kPgQuotedKeywords.end(), ident) ||
           isPgReservedWord(upperAscii(ident));
}

std::string pgQuoteIdent(std::string_view ident) {
    // A lower-case name that is no keyword comes back unchanged, e.g. customer_id.
    if (!pgIdentNeedsQuotes(ident)) return std::string(ident);
    // Without control characters the plain form is enough: my"tab becomes "my""tab".
    if (std::none_of(ident.begin(), ident.end(), isControlChar)) return wrapDoubling(ident, '"', '"');
    // A raw line break would not survive a script saved and run as lines, so control
    // characters are written as Unicode escapes.
    std::string r = "U&\"";
    for (char c : ident) {
        // The double quote is doubled here because appendUnicodeEscapeChar passes it through; e.g.
        // a, line feed, b gives U&"a\000Ab".
        if (c == '"') r += '"';
        appendUnicodeEscapeChar(r, c);
    }
    return r + '"';
}

std::string pgDoubleQuoted(std::string_view ident) {
    return wrapDoubling(ident, '"', '"');
}

std::string singleQuoted(std::string_view text) {
    return wrapDoubling(text, '\'', '\'');
}

std::string oledbQuoteIdent(std::string_view ident, TIdentQuoteType quote) {
    switch (quote) {
    case TIdentQuoteType::iqSingleQuote:
        return singleQuoted(ident);
    case TIdentQuoteType::iqDoubleQuote:
        return wrapDoubling(ident, '"', '"');
    case TIdentQuoteType::iqBrackQuote:
        return wrapDoubling(ident, '[', ']');
    // Any other quote type returns the name unchanged.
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
    // Every database type other than PostgreSQL and MySQL gets the plain form with doubled single
    // quotes.
    default:
        return singleQuoted(text);
    }
}

} // namespace qav::structure

namespace qav::structure {

std::string clipUtf8(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return std::string(text);
    // text[bytes] exists because the text is longer than bytes; the cut moves back past
    // continuation bytes, e.g. for abcdé (é in bytes 4 and 5) and bytes 5, text[5] continues é, so
    // abcd is returned.
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
        --bytes;
    return std::string(text.substr(0, bytes));
}

std::string pgObjectName(std::string_view name1, std::string_view name2, std::string_view label) {
    // overhead counts the underscore before name2 and the underscore plus label; a label longer
    // than the limit leaves avail at 0 and both names empty.
    const std::size_t overhead = (name2.empty() ? 0 : 1) + (label.empty() ? 0 : label.size() + 1);
    const std::size_t avail = kPgMaxNameBytes > overhead ? kPgMaxNameBytes - overhead : 0;
    std::size_t n1 = name1.size();
    std::size_t n2 = name2.size();
    // One byte at a time is taken from the longer name, from name2 on a tie: with label pkey the
    // overhead is 6 and avail 57, so names of 40 and 30 bytes end at 29 and 28, 63 bytes in all.
    while (n1 + n2 > avail) {
        if (n1 > n2)
            --n1;
        else
            --n2;
    }
    // clipUtf8 may drop a few more bytes to keep whole characters, so the result can end up
    // shorter than the computed lengths.
    std::string name = clipUtf8(name1, n1);
    if (!name2.empty()) name += "_" + clipUtf8(name2, n2);
    if (!label.empty()) name += "_" + std::string(label);
    return name;
}

std::string pgUniqueObjectName(std::string_view name1, std::string_view name2, std::string_view label,
                               const std::function<bool(const std::string&)>& taken) {
    std::string name = pgObjectName(name1, name2, label);
    // An empty taken skips every check; otherwise the name is rebuilt with label1, label2 and so
    // on, shortening the names to make room, until taken returns false, e.g. t_pkey, t_pkey1,
    // t_pkey2.
    for (int pass = 1; taken && taken(name); ++pass)
        name = pgObjectName(name1, name2, std::string(label) + std::to_string(pass));
    return name;
}

} // namespace qav::structure

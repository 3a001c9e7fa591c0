/*
 * Parses the number arrays the server prints for catalog columns, and keeps bulk-read column and
 * object names in hash maps keyed by packed integers so readers can resolve each array element on
 * the client. AttributeNames and CatalogNames are filled by read from a query whose text and
 * parameters the caller has set; read opens and closes that query itself, and the maps are then
 * consulted through find. The free helpers parse array text, pad reads past an array's end,
 * rewrite statement text, quote identifiers and read the server version.
 */
#include "extract/catalog_arrays.h"

#include <algorithm>
#include <stdexcept>

#include "structure/dbc_connection.h"
#include "structure/quoting.h"

namespace qav::extract {

namespace {

/// One key for a relation oid (32 bits) and a column number (signed 16 bits, system columns
/// negative).
std::uint64_t attributeKey(std::int64_t relid, std::int64_t attnum) {
    // The shift leaves the low 16 bits zero, so the xor acts as an or; attnum is masked first so a
    // negative system column keeps only 16 bits, e.g. relid 16384, attnum -1 gives (16384 << 16) |
    // 0xffff, distinct from every positive attnum of that relation.
    return (static_cast<std::uint64_t>(relid) << 16) ^ static_cast<std::uint64_t>(attnum & 0xffff);
}

/// Object oids are 32 bits: the kind letter goes above them.
std::uint64_t entryKey(char kind, std::int64_t oid) {
    // The oid is masked to its 32 bits so it cannot reach the kind byte; the same oid under two
    // kind letters gives two keys.
    return (static_cast<std::uint64_t>(static_cast<unsigned char>(kind)) << 32) |
           (static_cast<std::uint64_t>(oid) & 0xffffffffU);
}

} // namespace

// Spaces, commas and braces are all skipped as separators wherever they occur, so "1 3" and
// "{1,3}" both give {1, 3}, and "" or "{}" give an empty vector.
std::vector<std::int64_t> catalogNumbers(const std::string& text) {
    std::vector<std::int64_t> out;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == ' ' || c == ',' || c == '{' || c == '}') {
            ++i;
            continue;
        }
        // A minus sign counts only when a digit follows it directly; "-" alone or "- 1" throws.
        const bool negative = c == '-';
        std::size_t j = negative ? i + 1 : i;
        if (j >= n || text[j] < '0' || text[j] > '9')
            throw std::invalid_argument("not a catalog number list: " + text);
        std::int64_t value = 0;
        for (; j < n && text[j] >= '0' && text[j] <= '9'; ++j)
            value = value * 10 + (text[j] - '0');
        // i moves to the first non-digit, which the next pass must find to be a separator or
        // another number.
        out.push_back(negative ? -value : value);
        i = j;
    }
    return out;
}

std::int64_t elementOr0(const std::vector<std::int64_t>& numbers, std::size_t i) {
    // The 0 follows the readers' convention that 0 means "none" for a missing element.
    return i < numbers.size() ? numbers[i] : 0;
}

std::string replacedText(std::string text, const std::string& from, const std::string& to) {
    // An empty pattern would be found at every position and the loop would never advance.
    if (from.empty()) return text;
    // The next search starts after the inserted text, so a replacement that contains the pattern
    // is not rescanned: replacing "a" with "aa" in "a" gives "aa" and stops.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string serverQuotedName(std::string_view name) {
    // A bare name must start with a lower-case letter or underscore and contain only lower-case
    // letters, digits and underscores; "Name" or "1x" fails here.
    bool bare = !name.empty() && ((name[0] >= 'a' && name[0] <= 'z') || name[0] == '_');
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) bare = false;
    if (bare) {
        std::size_t count = 0;
        const std::string_view* keywords = structure::pgQuotedKeywords(count);
        // binary_search requires the keyword table to be sorted; a listed keyword still gets
        // quoted even though its letters would pass.
        bare = !std::binary_search(keywords, keywords + count, name);
    }
    if (bare) return std::string(name);
    std::string r = "\"";
    for (const char c : name) {
        // Each inner double quote is written twice, so a"b becomes "a""b".
        if (c == '"') r += '"';
        r += c;
    }
    return r + '"';
}

void AttributeNames::read(structure::TDBCQuery& q, bool quoted) {
    q.Open();
    // The field references are taken once after Open and read again on every row as the cursor
    // moves.
    structure::TDBCField* quotedName = quoted ? &q.FieldByName("ATTQUOTED") : nullptr;
    structure::TDBCField& relid = q.FieldByName("ATTRELID");
    structure::TDBCField& attnum = q.FieldByName("ATTNUM");
    structure::TDBCField& attname = q.FieldByName("ATTNAME");
    structure::TDBCField& collation = q.FieldByName("ATTCOLLATION");
    while (!q.Eof()) {
        // try_emplace keeps the first row for a key, so repeated rows change nothing; Quoted stays
        // empty unless the quoted column was requested.
        m_attributes.try_emplace(attributeKey(relid.AsLargeInt(), attnum.AsInteger()),
                                 Attribute{attname.AsString(), collation.AsLargeInt(),
                                           quotedName ? quotedName->AsString() : std::string()});
        q.Next();
    }
    q.Close();
}

const AttributeNames::Attribute* AttributeNames::find(std::int64_t relid, std::int64_t attnum) const {
    const auto it = m_attributes.find(attributeKey(relid, attnum));
    // The pointer refers into the map, and unordered_map does not move elements on insertion, so
    // it stays valid across later reads.
    return it == m_attributes.end() ? nullptr : &it->second;
}

std::string AttributeNames::name(std::int64_t relid, std::int64_t attnum) const {
    const Attribute* a = find(relid, attnum);
    return a ? a->Name : std::string();
}

void CatalogNames::read(structure::TDBCQuery& q) {
    q.Open();
    structure::TDBCField& kind = q.FieldByName("KIND");
    structure::TDBCField& oid = q.FieldByName("OID");
    structure::TDBCField& name = q.FieldByName("NAME");
    structure::TDBCField& isDefault = q.FieldByName("IS_DEFAULT");
    while (!q.Eof()) {
        // An empty kind text is filed under a space, so find must be asked with ' ' to reach it.
        const std::string k = kind.AsString();
        m_entries.try_emplace(entryKey(k.empty() ? ' ' : k.front(), oid.AsLargeInt()),
                              Entry{name.AsString(), isDefault.AsBoolean()});
        q.Next();
    }
    q.Close();
}

const CatalogNames::Entry* CatalogNames::find(char kind, std::int64_t oid) const {
    const auto it = m_entries.find(entryKey(kind, oid));
    return it == m_entries.end() ? nullptr : &it->second;
}

int serverVersionNum(structure::TDBCQuery& q) {
    // The query's previous text is discarded, so callers must not rely on it afterwards.
    q.SQL().Clear();
    q.SQL().Add("select cast(pg_catalog.current_setting('server_version_num') as integer) as version_num");
    q.Open();
    const int version = q.FieldByName("VERSION_NUM").AsInteger();
    q.Close();
    q.SQL().Clear();
    return version;
}

} // namespace qav::extract

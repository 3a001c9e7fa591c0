#pragma once
// Helpers for the catalog's number arrays (pg_index.indkey, pg_constraint.conkey, ...): the
// readers fetch the arrays as the server prints them and map their elements to names on the
// client, from one bulk statement of names instead of a subselect per element and row.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qav::structure {
class TDBCQuery;
}

namespace qav::extract {

/// The numbers of an int2vector or oidvector ("1 3") or an array ("{1,3}") as the server prints
/// them; empty for an empty or NULL value. Throws std::invalid_argument on anything else.
std::vector<std::int64_t> catalogNumbers(const std::string& text);

/// The element @p i of @p numbers, 0 when the array is shorter (as the server reads a subscript
/// past the end: NULL, which the readers treat as "none").
std::int64_t elementOr0(const std::vector<std::int64_t>& numbers, std::size_t i);

/// A statement's text with each occurrence of @p from replaced by @p to: the catalog statements
/// are written for the current server and adjusted for the columns an older one lacks.
std::string replacedText(std::string text, const std::string& from, const std::string& to);

/// The server's version number (170002 for 17.2), read with @p q: catalog columns differ
/// between versions. Leaves the query closed with its text cleared.
int serverVersionNum(structure::TDBCQuery& q);

/// @p name as the server's quote_ident writes it: bare when it is lower-case ASCII letters,
/// digits and underscores, not starting with a digit, and no keyword that a bare name may not
/// be; otherwise in double quotes with inner double quotes doubled. The definitions built here
/// must read as the server prints them.
std::string serverQuotedName(std::string_view name);

/// Column names (and collations) of relations by relation oid and column number.
class AttributeNames {
public:
    struct Attribute {
        std::string Name;
        std::int64_t Collation = 0;
        std::string Quoted; ///< the name quoted as the server quotes it, when read
    };

    /// Opens @p q (text and parameters set by the caller), whose rows carry attrelid, attnum,
    /// attname and attcollation (and attquoted with @p quoted), keeps them and closes the
    /// query. Rows repeated are harmless.
    void read(structure::TDBCQuery& q, bool quoted = false);
    /// The column @p attnum of relation @p relid; null when it was not read.
    const Attribute* find(std::int64_t relid, std::int64_t attnum) const;
    /// Its name; empty when it was not read.
    std::string name(std::int64_t relid, std::int64_t attnum) const;

private:
    std::unordered_map<std::uint64_t, Attribute> m_attributes;
};

/// Names of catalog objects (operator classes, collations) by oid, as a definition prints them,
/// with the catalog's default flag where there is one.
class CatalogNames {
public:
    struct Entry {
        std::string Name;
        bool IsDefault = false;
    };

    /// Opens @p q, whose rows carry kind (one letter), oid, name and is_default, keeps them and
    /// closes the query.
    void read(structure::TDBCQuery& q);
    /// The entry of kind @p kind and oid @p oid; null when there is none.
    const Entry* find(char kind, std::int64_t oid) const;

private:
    std::unordered_map<std::uint64_t, Entry> m_entries;
};

} // namespace qav::extract

#pragma once
// The user objects of a database as the catalog itself holds them, one text per kind, read by
// plain catalog queries that share nothing with the code under test. Two databases whose
// snapshots of a kind differ differ in that kind; an upgrade has reached its master when the
// snapshots agree.

#include <map>
#include <string>
#include <vector>

namespace qav::test {

class TestDatabase;

/// One kind of object and the query that lists it: one row per object, oid-free and named by
/// schema and name, in an order both databases share.
struct CatalogKind {
    const char* name;
    /// Compared by the installer's kinds too (false: only when every kind is compared).
    bool installer;
    const char* sql;
};

const std::vector<CatalogKind>& catalogKinds();

/// Kind name → its rows (the values of a row joined by " | ", rows by line breaks). With
/// @p installerOnly, only the kinds the installer compares.
std::map<std::string, std::string> catalogSnapshot(const TestDatabase& db, bool installerOnly);

} // namespace qav::test

#include "bench/schema_gen.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace qav::bench {
namespace {

// Tables per transaction: each new table, index and key takes a lock until commit.
constexpr int kTablesPerTransaction = 400;

// Types of the data columns c02, c03, ... in turn.
constexpr std::array<std::string_view, 8> kDataTypes{
    "varchar(40)",           "numeric(18,2) default 0", "date",   "integer not null default 0", "text",
    "boolean default false", "timestamp default now()", "bigint",
};

// The rules below decide every object of both databases; generation and the count of
// differences both read them, so that the report matches what was built.
bool inKetoan(int i) {
    return i % 10 == 9;
}
bool serialKey(int i) {
    return i % 5 == 0;
}
/// Tables that the target may leave out; the master gives their successors no foreign key, so
/// that the master is the same whatever share the target changes.
bool mayBeMissing(int i) {
    return i % 100 == 99;
}
bool hasForeignKey(int i) {
    return i > 0 && i % 3 == 0 && !mayBeMissing(i - 1);
}
bool hasUnique(int i) {
    return i % 4 == 0;
}
bool hasCheck(int i) {
    return i % 5 == 2;
}
bool hasSecondIndex(int i) {
    return i % 7 == 0;
}
bool hasComment(int i) {
    return i % 10 == 4;
}
/// One block of ten tables in every spread() blocks carries the changes: at 40 percent every
/// block, at 1 percent one block in forty.
int spread(const SchemaShape& shape) {
    return std::max(1, 40 / std::clamp(shape.changedPercent, 1, 40));
}
bool changedBlock(const SchemaShape& shape, int i) {
    return (i / 10) % spread(shape) == 0;
}
bool missingInTarget(const SchemaShape& shape, int i) {
    return mayBeMissing(i) && (i / 100) % spread(shape) == 0;
}
bool extraColumnInTarget(const SchemaShape& shape, int i) {
    return i % 10 == 1 && changedBlock(shape, i);
}
bool lastColumnMissingInTarget(const SchemaShape& shape, int i) {
    return i % 10 == 3 && changedBlock(shape, i);
}
bool retypedInTarget(const SchemaShape& shape, int i) {
    return i % 10 == 5 && changedBlock(shape, i);
}
bool indexChangedInTarget(const SchemaShape& shape, int i) {
    return i % 10 == 7 && changedBlock(shape, i);
}
/// A view (in public) joins table i and table i + 1.
bool hasView(int i, int tables) {
    return i % 10 == 0 && i + 1 < tables;
}
bool viewChangedInTarget(const SchemaShape& shape, int i) {
    return i % 100 == 0 && changedBlock(shape, i);
}
/// A view over the views of tables i and i - 10.
bool hasViewOverViews(int i, int tables) {
    return i >= 10 && i % 500 == 0 && hasView(i, tables);
}
int extraTables(const SchemaShape& shape) {
    return shape.tables / (100 * spread(shape));
}

std::string padded(int value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return digits;
}

std::string tableName(int i) {
    return "t" + padded(i, 5);
}
std::string qualifiedTable(int i) {
    return std::string(inKetoan(i) ? "ketoan." : "public.") + tableName(i);
}
std::string columnName(int k) {
    return "c" + padded(k, 2);
}
std::string_view dataType(int k) {
    return kDataTypes[static_cast<std::size_t>(k - 2) % kDataTypes.size()];
}

void appendTable(std::string& sql, const SchemaShape& shape, int i, bool target) {
    const std::string name = tableName(i);
    const std::string qualified = qualifiedTable(i);
    int lastColumn = shape.columns - 1;
    if (target && lastColumnMissingInTarget(shape, i)) --lastColumn;

    sql += "create table " + qualified + " (\n  id ";
    sql += serialKey(i) ? "serial" : "integer not null";
    sql += " primary key,\n  parent_id integer";
    if (hasForeignKey(i)) sql += " references " + qualifiedTable(i - 1) + " (id) on delete cascade";
    for (int k = 2; k <= lastColumn; ++k) {
        sql += ",\n  " + columnName(k) + " ";
        if (k == 2 && target && retypedInTarget(shape, i))
            sql += "varchar(60)";
        else
            sql += dataType(k);
    }
    if (target && extraColumnInTarget(shape, i)) sql += ",\n  extra_note varchar(20)";
    if (hasUnique(i)) sql += ",\n  unique (c02)";
    if (hasCheck(i)) sql += ",\n  check (c03 >= 0)";
    sql += "\n);\n";

    sql += "create index " + name + "_c02_idx on " + qualified;
    sql += target && indexChangedInTarget(shape, i) ? " (c02, c03);\n" : " (c02);\n";
    if (hasSecondIndex(i))
        sql += "create index " + name + "_c04_c05_idx on " + qualified + " (c04 desc, c05);\n";
    if (hasComment(i)) sql += "comment on table " + qualified + " is 'Bảng số " + std::to_string(i) + "';\n";
}

void appendView(std::string& sql, const SchemaShape& shape, int i, bool target) {
    sql += "create view public.v" + padded(i, 5) + " as\n";
    sql += "  select a.id, a.c02, b.c03, b.c05\n";
    sql += "  from " + qualifiedTable(i) + " a join " + qualifiedTable(i + 1) + " b on b.parent_id = a.id\n";
    sql += target && viewChangedInTarget(shape, i) ? "  where a.c05 > 1;\n" : "  where a.c05 > 0;\n";
}

void appendViewOverViews(std::string& sql, int i) {
    sql += "create view public.w" + padded(i, 5) + " as\n";
    sql += "  select x.id, x.c02, y.c03\n";
    sql += "  from public.v" + padded(i, 5) + " x join public.v" + padded(i - 10, 5) + " y on y.id = x.id;\n";
}

void appendLegacyTable(std::string& sql, int k) {
    const std::string name = "legacy_" + padded(k, 4);
    sql += "create table public." + name +
           " (\n  id integer primary key,\n  code varchar(20) not null,\n  amount numeric(18,2),\n"
           "  created date default current_date,\n  note text\n);\n";
    sql += "create index " + name + "_code_idx on public." + name + " (code);\n";
}

} // namespace

std::string generateSchemaSql(const SchemaShape& shape, bool target) {
    std::string sql;
    sql.reserve(static_cast<std::size_t>(shape.tables) * static_cast<std::size_t>(60 + 40 * shape.columns));
    sql += "begin;\ncreate schema if not exists ketoan;\n";
    for (int i = 0; i < shape.tables; ++i) {
        if (i > 0 && i % kTablesPerTransaction == 0) sql += "commit;\nbegin;\n";
        if (target && missingInTarget(shape, i)) continue;
        appendTable(sql, shape, i, target);
    }
    if (target)
        for (int k = 0; k < extraTables(shape); ++k)
            appendLegacyTable(sql, k);
    sql += "commit;\nbegin;\n";
    // Views last: the views over views need both of theirs in place.
    for (int i = 0; i < shape.tables; ++i)
        if (hasView(i, shape.tables)) appendView(sql, shape, i, target);
    for (int i = 0; i < shape.tables; ++i)
        if (hasViewOverViews(i, shape.tables)) appendViewOverViews(sql, i);
    sql += "commit;\n";
    return sql;
}

SchemaDifferences schemaDifferences(const SchemaShape& shape) {
    SchemaDifferences d;
    for (int i = 0; i < shape.tables; ++i) {
        if (missingInTarget(shape, i)) {
            ++d.missingTables;
            continue;
        }
        if (extraColumnInTarget(shape, i)) ++d.extraColumns;
        if (lastColumnMissingInTarget(shape, i)) ++d.missingColumns;
        if (retypedInTarget(shape, i)) ++d.retypedColumns;
        if (indexChangedInTarget(shape, i)) ++d.changedIndexes;
        if (hasView(i, shape.tables) && viewChangedInTarget(shape, i)) ++d.changedViews;
    }
    d.extraTables = extraTables(shape);
    return d;
}

} // namespace qav::bench

// Upgrade cases kept as data files: tests/compare/cases/<name>/ holds from.sql (the customer
// database with its rows), to.sql (the reference) and optionally an expect file and repair.sql.
// For every case: the script runs on the target without a failed statement, a second
// comparison finds nothing left to do, every row of every surviving column and every
// surviving sequence's position is what it was, a sequence that a column draws from anew is
// past the column's rows, and the catalogs of both databases agree for every kind the case
// compares (read by plain catalog queries, not by the code under test).
//
// expect, one "key: value" a line ("#" starts a comment):
//   kinds: all            compare every kind (the installer's kinds otherwise)
//   catalogs: all         the catalogs agree in every kind, though the plan compares fewer
//   needs: icu | <ext>    skipped when the server lacks ICU collations or that extension
//   from-file: <path>     a file of the source tree run on the target before from.sql
//   to-file: <path>       a file of the source tree run on the master before to.sql
//   fails: <statement>    fails because of the target's rows; repair.sql runs, then the upgrade again
//   repaired: s.t.c       a column repair.sql changes (left out of the row check)
//   warning: <text>       a warning of the plan contains text
//   script: <text>        the first script contains text (no-script: it does not)
//   differs: <kind>       the catalogs may still differ in that kind (a warning says why)

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/compare/upgrade_harness.h"
#include "tests/support/catalog_snapshot.h"
#include "tests/support/case_folders.h"
#include "tests/support/test_database.h"

using namespace qav;
namespace fs = std::filesystem;

namespace {

const fs::path kCasesDir = fs::path(QAV_SOURCE_DIR) / "tests" / "compare" / "cases";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Case {
    std::string name;
    std::string from, to, repair;
    bool allKinds = false;
    bool allCatalogs = false; ///< the catalogs agree in every kind, whichever kinds the plan compares
    std::vector<std::string> needs, fails, repaired, warnings, scriptHas, scriptLacks, differs;
};

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

Case loadCase(const fs::path& dir) {
    Case c;
    c.name = dir.filename().string();
    std::string fromFile, toFile;
    std::istringstream expect(readFile(dir / "expect"));
    for (std::string line; std::getline(expect, line);) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            throw std::runtime_error(c.name + "/expect: no key in \"" + line + "\"");
        const std::string key = trim(line.substr(0, colon));
        const std::string value = trim(line.substr(colon + 1));
        if (key == "kinds" && value == "all")
            c.allKinds = true;
        else if (key == "catalogs" && value == "all")
            c.allCatalogs = true;
        else if (key == "needs")
            c.needs.push_back(value);
        else if (key == "from-file")
            fromFile = value;
        else if (key == "to-file")
            toFile = value;
        else if (key == "fails")
            c.fails.push_back(value);
        else if (key == "repaired")
            c.repaired.push_back(value);
        else if (key == "warning")
            c.warnings.push_back(value);
        else if (key == "script")
            c.scriptHas.push_back(value);
        else if (key == "no-script")
            c.scriptLacks.push_back(value);
        else if (key == "differs")
            c.differs.push_back(value);
        else
            throw std::runtime_error(c.name + "/expect: unknown key \"" + key + "\"");
    }
    const fs::path root(QAV_SOURCE_DIR);
    c.from = (fromFile.empty() ? "" : readFile(root / fromFile) + "\n") + readFile(dir / "from.sql");
    c.to = (toFile.empty() ? "" : readFile(root / toFile) + "\n") + readFile(dir / "to.sql");
    if (fs::exists(dir / "repair.sql")) c.repair = readFile(dir / "repair.sql");
    return c;
}

std::vector<std::string> caseNames() {
    return test::caseFolderNames(kCasesDir);
}

/// Always quoted, independent of the code under test.
std::string ident(const std::string& name) {
    std::string r = "\"";
    for (char c : name)
        r += c == '"' ? std::string("\"\"") : std::string(1, c);
    return r + "\"";
}

std::string literal(const std::string& text) {
    std::string r = "'";
    for (char c : text)
        r += c == '\'' ? std::string("''") : std::string(1, c);
    return r + "'";
}

// Stored columns of tables: schema, table, column, type (a domain's base type).
const char* const kColumnsSql = R"sql(
select n.nspname, c.relname, a.attname,
       case when t.typtype = 'd' then format_type(t.typbasetype, t.typtypmod)
            else format_type(a.atttypid, a.atttypmod) end
from pg_attribute a
join pg_class c on c.oid = a.attrelid and c.relkind in ('r', 'p')
join pg_namespace n on n.oid = c.relnamespace
join pg_type t on t.oid = a.atttypid
where a.attnum > 0 and not a.attisdropped and a.attgenerated = ''
  and n.nspname not in ('pg_catalog', 'information_schema') and n.nspname not like 'pg\_toast%'
order by 1, 2, a.attnum
)sql";

/// The columns the upgrade keeps (in the target and in the master), per table, each cast to
/// the master's type when the target knows it, so that values compare across a type change.
struct SurvivingTable {
    std::string schema, table;
    std::vector<std::string> columnExprs;
};

std::vector<SurvivingTable> survivingColumns(const test::TestDatabase& master,
                                             const test::TestDatabase& target,
                                             const std::vector<std::string>& excluded) {
    std::map<std::string, std::string> masterType;
    for (const auto& r : master.rows(kColumnsSql))
        masterType[r[0] + "\x1f" + r[1] + "\x1f" + r[2]] = r[3];
    std::vector<SurvivingTable> tables;
    for (const auto& r : target.rows(kColumnsSql)) {
        const auto found = masterType.find(r[0] + "\x1f" + r[1] + "\x1f" + r[2]);
        if (found == masterType.end()) continue;
        if (std::find(excluded.begin(), excluded.end(), r[0] + "." + r[1] + "." + r[2]) != excluded.end())
            continue;
        std::string expr = "q." + ident(r[2]);
        if (target.scalar("select to_regtype(" + literal(found->second) + ") is not null") == "t")
            expr = "(" + expr + ")::" + found->second;
        if (tables.empty() || tables.back().schema != r[0] || tables.back().table != r[1])
            tables.push_back({r[0], r[1], {}});
        tables.back().columnExprs.push_back("quote_nullable((" + expr + ")::text)");
    }
    return tables;
}

/// Per table: row count and md5 over its rows' surviving columns, sorted bytewise. Rows of a
/// partition or child table are counted with the table that holds them.
std::map<std::string, std::string> checksums(const test::TestDatabase& db,
                                             const std::vector<SurvivingTable>& tables) {
    std::map<std::string, std::string> sums;
    for (const auto& t : tables) {
        std::string row = "concat_ws('|'";
        for (const auto& e : t.columnExprs)
            row += ", " + e;
        row += ")";
        sums[t.schema + "." + t.table] =
            db.scalar("select count(*) || ' ' || md5(coalesce(string_agg(r, E'\\n' order by r collate "
                      "\"C\"), '')) from (select " +
                      row + " as r from only " + ident(t.schema) + "." + ident(t.table) + " q) s");
    }
    return sums;
}

/// Position of every sequence that is not an identity column's: last value and whether it was used.
std::map<std::string, std::string> sequencePositions(const test::TestDatabase& db) {
    std::map<std::string, std::string> positions;
    for (const auto& r : db.rows(R"sql(
            select format('%I.%I', schemaname, sequencename) from pg_sequences
            where schemaname not in ('pg_catalog', 'information_schema'))sql"))
        positions[r[0]] = db.scalar("select last_value || ' ' || is_called from " + r[0]);
    return positions;
}

/// The oids of every sequence of the database.
std::set<std::string> sequenceOids(const test::TestDatabase& db) {
    std::set<std::string> oids;
    for (const auto& r : db.rows("select seqrelid::text from pg_sequence"))
        oids.insert(r[0]);
    return oids;
}

/// Serial and identity columns whose sequence is not one of @p before, with the rows the
/// sequence's next value would collide with: "table.column: N rows at or past the next value".
std::vector<std::string> sequencesBehindTheirRows(const test::TestDatabase& db,
                                                  const std::set<std::string>& before) {
    std::vector<std::string> behind;
    for (const auto& r : db.rows(R"sql(
            select d.objid::text, d.refobjid::regclass::text, a.attname, d.objid::regclass::text
            from pg_depend d
            join pg_class s on s.oid = d.objid and s.relkind = 'S'
            join pg_sequence q on q.seqrelid = d.objid and q.seqincrement > 0
            join pg_attribute a on a.attrelid = d.refobjid and a.attnum = d.refobjsubid
            where d.classid = 'pg_class'::regclass and d.refclassid = 'pg_class'::regclass
              and d.deptype in ('a', 'i') and d.refobjsubid > 0)sql")) {
        if (before.count(r[0])) continue;
        const std::string next = "(select case when s.is_called then s.last_value + q.seqincrement "
                                 "else s.last_value end from " +
                                 r[3] + " s, pg_sequence q where q.seqrelid = " + literal(r[3]) +
                                 "::regclass)";
        const std::string rows =
            db.scalar("select count(*) from " + r[1] + " where " + ident(r[2]) + " >= " + next);
        if (rows != "0")
            behind.push_back(r[1] + "." + r[2] + ": " + rows + " rows at or past the next value");
    }
    return behind;
}

bool contains(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(),
                       [&part](const std::string& t) { return t.find(part) != std::string::npos; });
}

std::string joined(const std::vector<std::string>& texts) {
    std::string r;
    for (const auto& t : texts)
        r += t + "\n";
    return r;
}

class Cases : public ::testing::TestWithParam<std::string> {};

TEST_P(Cases, UpgradeConvergesKeepsTheRowsAndTheCatalogsAgree) {
    const Case c = loadCase(kCasesDir / GetParam());
    test::TestDatabase master;
    test::TestDatabase target;
    for (const auto& need : c.needs) {
        const std::string have =
            need == "icu"
                ? master.scalar("select count(*) from pg_collation where collname = 'und-x-icu'")
                : master.scalar("select count(*) from pg_available_extensions where name = " + literal(need));
        if (have == "0") GTEST_SKIP() << "the server lacks " << need;
    }
    master.exec(c.to);
    target.exec(c.from);
    upgrade::TUpgradeConfig config = upgrade::TUpgradeConfig::Installer();
    if (c.allKinds) config.kinds = structure::TCmpObjSetType::all();
    const bool installerOnly = !c.allKinds && !c.allCatalogs;

    // Every kind the catalogs show a difference in must reach the plan.
    const auto masterBefore = test::catalogSnapshot(master, installerOnly);
    const auto targetBefore = test::catalogSnapshot(target, installerOnly);
    const std::vector<SurvivingTable> surviving = survivingColumns(master, target, c.repaired);
    const auto rowsBefore = checksums(target, surviving);
    const auto positionsBefore = sequencePositions(target);
    const auto sequencesBefore = sequenceOids(target);

    const test::UpgradeRun first = test::runUpgrade(master.conninfo(), target.conninfo(), true, {}, config);
    ASSERT_TRUE(first.extracted) << first.errorText;
    EXPECT_TRUE(first.compareMessages.empty()) << joined(first.compareMessages);
    if (masterBefore != targetBefore) {
        EXPECT_GT(first.statements, 0) << "the catalogs differ, the plan is empty";
    }
    std::vector<std::string> failed;
    std::string report;
    for (const auto& unit : first.failedUnits) {
        failed.push_back(unit.statement);
        report += unit.error + "\n" + unit.statement + "\n\n";
    }
    EXPECT_EQ(failed, c.fails) << report << "script:\n" << first.script;
    for (const auto& w : c.warnings)
        EXPECT_TRUE(contains(first.warnings, w)) << "no warning \"" << w << "\" in:\n"
                                                 << joined(first.warnings);
    for (const auto& s : c.scriptHas)
        EXPECT_NE(first.script.find(s), std::string::npos) << "no \"" << s << "\" in:\n" << first.script;
    for (const auto& s : c.scriptLacks)
        EXPECT_EQ(first.script.find(s), std::string::npos) << "\"" << s << "\" in:\n" << first.script;

    if (!c.repair.empty()) {
        target.exec(c.repair);
        const test::UpgradeRun again =
            test::runUpgrade(master.conninfo(), target.conninfo(), true, {}, config);
        for (const auto& unit : again.failedUnits)
            ADD_FAILURE() << "after the repair: " << unit.error << "\n" << unit.statement;
    }

    const auto [left, script] = test::leftToDo(master.conninfo(), target.conninfo(), config);
    EXPECT_EQ(left, 0) << "left to do:\n" << script << "\nfirst script:\n" << first.script;
    EXPECT_EQ(checksums(target, surviving), rowsBefore) << first.script;
    const auto positionsAfter = sequencePositions(target);
    for (const auto& [sequence, position] : positionsBefore) {
        const auto found = positionsAfter.find(sequence);
        if (found != positionsAfter.end()) {
            EXPECT_EQ(found->second, position) << sequence << "\n" << first.script;
        }
    }

    EXPECT_EQ(sequencesBehindTheirRows(target, sequencesBefore), std::vector<std::string>()) << first.script;

    // The catalogs themselves agree, kind by kind.
    const auto masterAfter = test::catalogSnapshot(master, installerOnly);
    const auto targetAfter = test::catalogSnapshot(target, installerOnly);
    for (const auto& [kind, text] : masterAfter) {
        if (std::find(c.differs.begin(), c.differs.end(), kind) != c.differs.end()) continue;
        EXPECT_EQ(targetAfter.at(kind), text) << kind << " differ after the upgrade; its script:\n"
                                              << first.script;
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, Cases, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& p) {
                             std::string n;
                             for (char ch : p.param)
                                 n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return n;
                         });

} // namespace

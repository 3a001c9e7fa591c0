// The reader reads what it read before: every database of the upgrade cases
// (tests/compare/cases/<name>/from.sql and to.sql, with every kind) is read and printed as a
// structure dump, object by object with its attributes, statement texts and dependency links,
// and the dump must equal the one kept in tests/extract/structures/<name>.<from|to>.txt.
//
// The kept dumps are made by the reader, so they change only with a reader change meant to
// change what is read: QAV_WRITE_STRUCTURE_DUMPS=1 writes them anew (review the diff).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "access/connection.h"
#include "structure/custom_objs.h"
#include "structure/db_obj.h"
#include "structure/db_structure.h"
#include "structure/depend_obj.h"
#include "structure/kinds/dmn_data.h"
#include "structure/kinds/fld_data.h"
#include "structure/kinds/tbl_data.h"
#include "structure/kinds/viw_data.h"
#include "structure/obj_list.h"
#include "tests/support/case_folders.h"
#include "tests/support/test_database.h"
#include "upgrade/upgrade_config.h"
#include "upgrade/upgrade_plan.h"

using namespace qav;
namespace fs = std::filesystem;

namespace {

// Each case is turned into SQL by loadSide from its expect file, run on a fresh test database,
// read back through upgrade::ReadStructure with every kind enabled, and rendered by dumpStructure.
// The rendering goes list by list and skips roles. Each object becomes a block from dumpObject,
// made of indented key: value lines from put, sorted link lines and column blocks, and the blocks
// of one list are sorted as whole texts. Empty attributes print nothing, so a dump shows only what
// the reader filled in. The parameterised test then writes each dump, or compares it byte for byte
// with the kept file.
const fs::path kSourceDir(QAV_SOURCE_DIR);
const fs::path kCasesDir = kSourceDir / "tests" / "compare" / "cases";
const fs::path kDumpsDir = kSourceDir / "tests" / "extract" / "structures";

// Binary mode keeps \r\n bytes as they are, so kept dumps and SQL files are compared and run
// exactly as stored. A file that cannot be opened gives an empty string, because the open is not
// checked.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// One line per value; line breaks inside a text kept visible.
void put(std::ostream& out, int depth, const char* key, const std::string& value) {
    // An empty value writes no line at all, which is how unset attributes stay out of the dump.
    // Depth counts two spaces, so depth 3 indents six.
    if (value.empty()) return;
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << key << ": ";
    // Escaping \n and \r keeps a multi-line value on one line: a comment "a\r\nb" prints as the
    // seven characters a\r\nb, so every line of the dump is exactly one key.
    for (char c : value) {
        if (c == '\n')
            out << "\\n";
        else if (c == '\r')
            out << "\\r";
        else
            out << c;
    }
    out << '\n';
}

// '\0' stands for an unset one-character attribute; turning it into an empty string makes put skip
// the line.
std::string charText(char c) {
    return c == '\0' ? std::string() : std::string(1, c);
}

// One line per link: the target's class and full name, or "(none)" when the link has no target,
// then " column X", " computed" and " inactive" in that order when they apply.
std::string linkText(const structure::TDependObj& d) {
    std::string text = d.Obj ? std::string(d.Obj->ClassName()) + " " + d.Obj->ObjFullName() : "(none)";
    if (!d.ObjField.empty()) text += " column " + d.ObjField;
    if (d.Computed) text += " computed";
    if (!d.Active) text += " inactive";
    return text;
}

// The link lines are sorted as texts, so the order in which the reader recorded dependencies does
// not change the dump.
void dumpLinks(std::ostream& out, int depth, const char* key, const structure::TDependList& links) {
    std::vector<std::string> lines;
    for (const auto& d : links)
        lines.push_back(linkText(*d));
    std::sort(lines.begin(), lines.end());
    for (const auto& line : lines)
        put(out, depth, key, line);
}

// Four spaces of indent put the column under its object, and its attributes sit at depth 3.
// FieldType is printed as the enum's integer, so renumbering the enum changes every kept dump.
void dumpColumn(std::ostream& out, structure::TFldData& f) {
    using structure::TDBFieldType;
    out << "    column " << f.ObjName() << '\n';
    put(out, 3, "type", f.TypeText);
    put(out, 3, "field type", std::to_string(static_cast<int>(f.FieldType)));
    // Zero means no length, so only typed lengths print. For example, numeric(18,2) gives the line
    // "precision: 18,2".
    if (f.CharLength != 0) put(out, 3, "length", std::to_string(f.CharLength));
    if (f.Precision != 0 || f.Scale != 0)
        put(out, 3, "precision", std::to_string(f.Precision) + "," + std::to_string(f.Scale));
    // Only the number of array dimensions is printed, not the bounds themselves; a scalar column
    // prints no line.
    put(out, 3, "array dimensions", f.ArrayBounds().empty() ? "" : std::to_string(f.ArrayBounds().size()));
    put(out, 3, "not null", f.Nullable ? "" : "yes");
    put(out, 3, "default", f.DefValue());
    put(out, 3, "expression", f.Body());
    put(out, 3, "type reference", f.TypeRef());
    put(out, 3, "domain", f.DomainName());
    put(out, 3, "collation", f.Collation());
    put(out, 3, "identity", charText(f.AttIdentity));
    put(out, 3, "generated", charText(f.AttGenerated));
    put(out, 3, "default sequence", f.DefSequence());
    put(out, 3, "default sequence schema", f.DefSequenceSchema());
    put(out, 3, "default sequence name", f.DefSequenceName());
    // Printed when the column is inherited or not local. For example, InhCount 1 with IsLocal
    // gives "1 local", and a non-local column with count 0 still prints "0".
    if (f.InhCount != 0 || !f.IsLocal)
        put(out, 3, "inherited", std::to_string(f.InhCount) + (f.IsLocal ? " local" : ""));
    put(out, 3, "comment", f.Description());
    put(out, 3, "definition", f.Def());
    dumpLinks(out, 3, "uses", f.UseOf());
    dumpLinks(out, 3, "used by", f.UseIn());
}

// Columns keep their list order and are not sorted, so the column order the reader produced is
// part of what is compared.
void dumpColumns(std::ostream& out, const structure::TNamedList<structure::TFldData>& flds) {
    for (int i = 0; i < flds.Count(); ++i)
        dumpColumn(out, *flds.Objects(i));
}

// The header line comes first, because it also decides where the block lands when dumpStructure
// sorts the blocks. Kind-specific parts follow through dynamic_cast, and a domain shows columns
// only when PGOptions is set.
void dumpObject(std::ostream& out, structure::TDbObj& o) {
    out << o.ClassName() << ' ' << o.ObjFullName() << '\n';
    put(out, 1, "owner", o.OwnUser);
    put(out, 1, "comment", o.Description());
    put(out, 1, "body", o.Body());
    put(out, 1, "definition", o.Def());
    put(out, 1, "compared as", o.CompareDef());
    put(out, 1, "create", o.CreateDef());
    put(out, 1, "drop", o.DropDef());
    dumpLinks(out, 1, "uses", o.UseOf());
    dumpLinks(out, 1, "used by", o.UseIn());
    if (auto* t = dynamic_cast<structure::TTblData*>(&o)) {
        put(out, 1, "kind", charText(t->RelKind));
        put(out, 1, "persistence", charText(t->RelPersistence));
        put(out, 1, "options", t->RelOptions);
        put(out, 1, "partition key", t->PartitionKey);
        put(out, 1, "partition of", t->PartitionOf);
        for (const auto& p : t->Parents)
            put(out, 1, "parent", p.Key());
        for (const auto& c : t->InheritedConstraints)
            put(out, 1, "inherited constraint", c);
        for (const auto& i : t->InheritedIndexes)
            put(out, 1, "inherited index", i);
        dumpColumns(out, t->Flds);
    } else if (auto* v = dynamic_cast<structure::TViwData*>(&o)) {
        dumpColumns(out, v->Flds);
    } else if (auto* d = dynamic_cast<structure::TDmnData*>(&o)) {
        if (d->PGOptions) dumpColumns(out, d->PGOptions->Flds);
    }
}

std::string dumpStructure(structure::TDBStructure& st) {
    std::ostringstream out;
    structure::TCustomObjs& objs = *st.Objs();
    // The list ids are walked in numeric order, so the sections of the dump follow the order of
    // the TObjListId values.
    for (std::size_t id = 0; id < structure::kObjListCount; ++id) {
        // Roles belong to the cluster, which other tests add roles to; the database's grants
        // and owners name the roles it uses.
        if (static_cast<structure::TObjListId>(id) == structure::TObjListId::Rol) continue;
        // Objects of one name (constraints whose generated names were cleared) keep the order
        // they were read in; the dump does not depend on it.
        structure::TObjList& list = objs.List(static_cast<structure::TObjListId>(id));
        // Whole object texts are the sort key, so blocks order by their header line first, and
        // blocks with equal headers order by their attributes.
        std::vector<std::string> texts;
        for (int i = 0; i < list.Count(); ++i) {
            std::ostringstream text;
            dumpObject(text, *list.Objects(i));
            texts.push_back(text.str());
        }
        std::sort(texts.begin(), texts.end());
        for (const auto& text : texts)
            out << text;
    }
    return out.str();
}

/// The case's SQL for one side, with the source-tree file its expect file runs first.
struct CaseSide {
    std::string sql;
    // Names of server features (an extension name, or "icu" for the ICU collation) that must be
    // present, or the test is skipped.
    std::vector<std::string> needs;
    bool allKinds = false;
};

// Parses "key: value" lines and skips blank lines, lines starting with '#' and lines without a
// colon. Values are trimmed, so "needs:  icu\r" adds "icu". If a from-file or to-file line
// repeats, the last one wins.
CaseSide loadSide(const std::string& name, bool from) {
    CaseSide side;
    const fs::path dir = kCasesDir / name;
    std::string prefixFile;
    std::istringstream expect(readFile(dir / "expect"));
    for (std::string line; std::getline(expect, line);) {
        const auto colon = line.find(':');
        if (line.empty() || line[0] == '#' || colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        // The trailing trim also removes '\r', so expect files with CRLF endings parse the same.
        value.erase(value.find_last_not_of(" \t\r") + 1);
        if (key == "needs") side.needs.push_back(value);
        if (key == "kinds" && value == "all") side.allKinds = true;
        if (key == (from ? "from-file" : "to-file")) prefixFile = value;
    }
    // The newline after the prefix file keeps its last statement from running into the first line
    // of the case's SQL.
    side.sql = (prefixFile.empty() ? "" : readFile(kSourceDir / prefixFile) + "\n") +
               readFile(dir / (from ? "from.sql" : "to.sql"));
    return side;
}

std::vector<std::string> caseNames() {
    return test::caseFolderNames(kCasesDir);
}

class StructureDumps : public ::testing::TestWithParam<std::string> {};

TEST_P(StructureDumps, EveryCaseDatabaseReadsAsItsKeptDump) {
    // Only the presence of the variable is checked, so any value, even 0, switches the test to
    // writing.
    const bool write = std::getenv("QAV_WRITE_STRUCTURE_DUMPS") != nullptr;
    // The from side runs first, then the to side, each in its own TestDatabase, so the two never
    // share objects.
    for (const bool from : {true, false}) {
        const CaseSide side = loadSide(GetParam(), from);
        test::TestDatabase db;
        for (const auto& need : side.needs) {
            const std::string have =
                need == "icu"
                    ? db.scalar("select count(*) from pg_collation where collname = 'und-x-icu'")
                    : db.scalar("select count(*) from pg_available_extensions where name = '" + need + "'");
            // GTEST_SKIP returns from the whole test body, so a missing feature on the to side
            // skips it after the from side was already compared.
            if (have == "0") GTEST_SKIP() << "the server lacks " << need;
        }
        db.exec(side.sql);

        structure::TDBStructure st;
        upgrade::TUpgradeConfig config = upgrade::TUpgradeConfig::Installer();
        // The kinds are overridden to all, so every kind is read whatever the installer default or
        // the case's kinds line says.
        config.kinds = structure::TCmpObjSetType::all();
        std::vector<std::string> messages;
        access::Connection session(db.conninfo());
        // Only the first reader message is shown when reading fails.
        ASSERT_TRUE(upgrade::ReadStructure(session, st, config, {}, messages))
            << (messages.empty() ? std::string() : messages.front());
        const std::string dump = dumpStructure(st);

        const fs::path kept = kDumpsDir / (GetParam() + (from ? ".from.txt" : ".to.txt"));
        if (write) {
            fs::create_directories(kDumpsDir);
            std::ofstream(kept, std::ios::binary) << dump;
            // In writing mode nothing is compared, so the run passes for every side that reads.
            continue;
        }
        ASSERT_TRUE(fs::exists(kept)) << kept << " is missing (QAV_WRITE_STRUCTURE_DUMPS=1 writes it)";
        EXPECT_EQ(readFile(kept), dump) << (from ? "from.sql" : "to.sql") << " reads otherwise than kept";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StructureDumps, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             // gtest allows only letters, digits and underscores in test names, so
                             // hyphens in case folder names become underscores.
                             std::string name = param.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace

// The extractor without a server: name filters and acceptance, the bond with its structure,
// the driver's configuration errors, and the connection layer's offline behaviour.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "extract/dbc_pq_connection.h"
#include "extract/pg_extract.h"
#include "structure/db_structure.h"
#include "structure/kinds/tbl_data.h"
#include "structure/objs.h"

using namespace qav;
using structure::TDbObject;

namespace {

// Builds an unfiled table in schema "public" tied to st's object container; the caller hands
// ownership to AddObj.
std::unique_ptr<structure::TTblData> table(structure::TDBStructure& st, const std::string& name) {
    auto t = std::make_unique<structure::TTblData>(st.Objs());
    t->SetObjName(name);
    t->SetSchema("public");
    return t;
}

/// A connection whose access technology is left unspecified.
class AbstractConnection : public structure::TDBCCustomConnection {};

// Records each error text with its sender, in parallel vectors and in order.
struct Recorder {
    std::vector<std::string> errors;
    std::vector<const void*> senders;
    void attach(extract::TCustomExtract& ex) {
        // The handler captures this, so the Recorder must outlive every error the extractor
        // reports.
        ex.OnErrorMessage = [this](const void* sender, const std::string& text) {
            errors.push_back(text);
            senders.push_back(sender);
        };
    }
};

} // namespace

TEST(NamePatterns, OnlyALeadingOrTrailingSingleWildcardMatches) {
    struct Case {
        const char* entry;
        const char* name;
        bool matches;
    };
    // Only a single * or % at exactly one end matches, and case is compared exactly. An entry with
    // no wildcard never matches, not even an equal name. A bare wildcard, one in the middle, one
    // at each end, and an empty entry match nothing.
    const Case cases[] = {
        {"tmp*", "tmp_a", true},
        {"tmp*", "a_tmp", false},
        {"tmp%", "tmp_a", true},
        {"*_log", "audit_log", true},
        {"*_log", "log_audit", false},
        {"%_log", "audit_log", true},
        {"tmp", "tmp", false},
        {"*tmp*", "a_tmp_b", false},
        {"*tmp*", "tmp", false},
        {"t*p", "tmp", false},
        {"*", "anything", false},
        {"%", "x", false},
        {"", "", false},
        {"", "x", false},
        {"Tmp*", "tmp_a", false},
        {"pg_temp*", "pg_temp_3", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extract::TCustomExtract::NamePatternMatches(c.entry, c.name), c.matches)
            << "entry '" << c.entry << "' name '" << c.name << "'";
}

TEST(AcceptObjName, ExcludeIncludePrefixAndEventDecideInThatOrder) {
    extract::TPGDBExtract ex;
    structure::TDBStructure st;
    ex.SetDBStructure(&st);

    // The installer's entries have no wildcard and so exclude nothing.
    ex.SetExcludeObjsNames("  pg_toast_temp\npg_temp\n");
    // The text splits at line breaks, leading spaces are trimmed and the empty trailing entry is
    // dropped.
    EXPECT_EQ(ex.ExcludeObjsNames(), (std::vector<std::string>{"pg_toast_temp", "pg_temp"}));
    EXPECT_TRUE(ex.AcceptObjName("pg_temp", TDbObject::dboSchema));

    // "\r\n" separates entries just as "\n" does.
    ex.SetExcludeObjsNames("tmp*\r\n*_log");
    // Exclusion is tested first, so an excluded name fails whatever follows.
    EXPECT_FALSE(ex.AcceptObjName("tmp_a", TDbObject::dboTable));
    EXPECT_FALSE(ex.AcceptObjName("audit_log", TDbObject::dboTable));
    EXPECT_TRUE(ex.AcceptObjName("a_tmp", TDbObject::dboTable));

    // Once an include list is set, only names matching one of its entries pass.
    ex.SetIncludeObjsNames("acc_*");
    EXPECT_TRUE(ex.AcceptObjName("acc_x", TDbObject::dboTable));
    EXPECT_FALSE(ex.AcceptObjName("x", TDbObject::dboTable));
    // Empty text clears the include list, so any name not excluded passes again.
    ex.SetIncludeObjsNames("");

    // db_prefix applies to some kinds only.
    st.Setdb_prefix("q_");
    // With prefix "q_", table "x" fails and view "q_x" passes, while index "x" passes because the
    // prefix is not applied to indexes.
    EXPECT_FALSE(ex.AcceptObjName("x", TDbObject::dboTable));
    EXPECT_TRUE(ex.AcceptObjName("q_x", TDbObject::dboView));
    EXPECT_TRUE(ex.AcceptObjName("x", TDbObject::dboIndex));
    st.Setdb_prefix("");

    // OnAcceptObj gets the verdict and may overturn it.
    std::vector<bool> given;
    ex.OnAcceptObj = [&](const void* sender, const std::string&, TDbObject, bool& accept) {
        EXPECT_EQ(sender, &ex);
        given.push_back(accept);
        accept = !accept;
    };
    // "tmp_a" is excluded (false) and the handler turns it into true; "keep" passes (true) and
    // becomes false. That gives given == {false, true}.
    EXPECT_TRUE(ex.AcceptObjName("tmp_a", TDbObject::dboTable));
    EXPECT_FALSE(ex.AcceptObjName("keep", TDbObject::dboTable));
    EXPECT_EQ(given, (std::vector<bool>{false, true}));
}

TEST(StructureBond, ContainerFilesThroughTheExtractorsVerdictAndBondsAreUndone) {
    structure::TDBStructure first;
    structure::TDBStructure second;
    {
        extract::TPGDBExtract ex;
        ex.SetExcludeObjsNames("tmp*");
        // The extractor's own OnAccept_Obj event is never consulted for filing.
        ex.OnAccept_Obj = [](const void*, structure::TDbObj*, bool& accept) { accept = true; };
        // Binding works both ways: the structure points back to ex, and its container's
        // OnAccept_Obj hook is set.
        ex.SetDBStructure(&first);
        EXPECT_EQ(first.Extractor(), &ex);
        ASSERT_TRUE(first.Objs()->OnAccept_Obj);

        // Filing through the container applies the extractor's exclude list, giving nullptr for
        // "tmp_a"; ex.AddObj gives the same verdicts.
        EXPECT_EQ(first.Objs()->AddObj(table(first, "tmp_a")), nullptr);
        EXPECT_NE(first.Objs()->AddObj(table(first, "kept")), nullptr);
        EXPECT_NE(ex.AddObj(table(first, "kept2")), nullptr);
        EXPECT_EQ(ex.AddObj(table(first, "tmp_b")), nullptr);
        // Only "kept" and "kept2" were filed.
        EXPECT_EQ(first.Objs()->Tbl.Count(), 2);

        // Rebinding to another structure undoes the first bond completely: its extractor pointer
        // and hook are cleared.
        ex.SetDBStructure(&second);
        EXPECT_EQ(first.Extractor(), nullptr);
        EXPECT_FALSE(first.Objs()->OnAccept_Obj);
        EXPECT_EQ(second.Extractor(), &ex);
    }
    // The extractor is gone: the structure no longer refers to it.
    EXPECT_EQ(second.Extractor(), nullptr);
    // With no extractor bound, no filter applies, so "tmp_a" is filed.
    EXPECT_NE(second.Objs()->AddObj(table(second, "tmp_a")), nullptr);

    extract::TPGDBExtract ex;
    {
        structure::TDBStructure shortLived;
        ex.SetDBStructure(&shortLived);
    }
    // Destroying the structure clears the extractor's pointer to it.
    EXPECT_EQ(ex.DBStructure(), nullptr);
}

TEST(ExtractDatabase, ConfigurationErrorsEndTheCallWithoutTouchingTheStructure) {
    structure::TDBStructure st;
    extract::TDBCConnectionPq pq; // no session: never reached by these checks
    AbstractConnection abstractConn;

    struct Case {
        structure::TDBCCustomConnection* connection;
        bool withStructure;
        const char* message;
    };
    // The checks run in this order: missing connection, connection with no type, then missing
    // structure. Each case trips exactly one.
    const Case cases[] = {
        {nullptr, true, "TPGDBExtract.ExtractDatabase(): Connection property not assigned."},
        {&abstractConn, true, "TPGDBExtract.ExtractDatabase(): ConnectionType in Connection not specified."},
        {&pq, false, "TPGDBExtract.ExtractDatabase(): DBStructure not assigned."},
    };
    for (const auto& c : cases) {
        extract::TPGDBExtract ex;
        Recorder rec;
        rec.attach(ex);
        ex.SetDBCConnection(c.connection);
        if (c.withStructure) {
            ex.SetDBStructure(&st);
            // The shared structure gets one table once, and its unchanged count shows that no case
            // touched it.
            if (st.Objs()->Tbl.Count() == 0) st.Objs()->AddObj(table(st, "existing"));
        }
        std::vector<std::pair<int, int>> progress;
        ex.OnProgressUpdate = [&](const void*, int v, int m) { progress.emplace_back(v, m); };

        EXPECT_FALSE(ex.ExtractDatabase());
        EXPECT_EQ(rec.errors, std::vector<std::string>{c.message});
        EXPECT_EQ(rec.senders, std::vector<const void*>{&ex});
        ASSERT_EQ(ex.MsgManager().ErrCount(), 1);
        EXPECT_EQ(ex.MsgManager().Messages()[0].Msg, c.message);
        // Exactly one progress call, position 0 of 16, comes before the check ends the call.
        EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 16}}));
        EXPECT_EQ(st.Objs()->Tbl.Count(), 1) << c.message;
    }
}

TEST(ExtractDatabase, ConnectionDestroyedIsForgotten) {
    extract::TPGDBExtract ex;
    {
        extract::TDBCConnectionPq pq;
        ex.SetDBCConnection(&pq);
        EXPECT_EQ(ex.DBCConnection(), &pq);
    }
    // Destroying the connection clears the extractor's pointer to it.
    EXPECT_EQ(ex.DBCConnection(), nullptr);
}

TEST(InstallerKinds, AreTheComparersSeventeenKinds) {
    using structure::TCmpObjType;
    const auto set = extract::installerCompareObjects();
    int count = 0;
    for (std::size_t k = 0; k < structure::kCmpObjTypeCount; ++k)
        count += set.contains(static_cast<TCmpObjType>(k)) ? 1 : 0;
    // Exactly 17 of the kCmpObjTypeCount kinds are in the installer's set, and the six listed
    // below are never among them.
    EXPECT_EQ(count, 17);
    for (auto k : {TCmpObjType::coFunction, TCmpObjType::coProcedure, TCmpObjType::coTrigger,
                   TCmpObjType::coRule, TCmpObjType::coPackage, TCmpObjType::coDescription})
        EXPECT_FALSE(set.contains(k));
}

TEST(OwnerAndSchemaTexts, FollowTheOwnerCatalogInUse) {
    extract::TPGDBExtract ex;
    // With neither owner flag set, no owner column or join is produced.
    EXPECT_EQ(ex.OwnerSelect(), "");
    EXPECT_EQ(ex.OwnerJoin("c.relowner"), "");
    ex.IsPgShadow = true;
    EXPECT_EQ(ex.OwnerSelect(), ", a.usename as rolname");
    // With pg_shadow, usename is aliased with "as"; with pg_authid below, the alias follows
    // rolname without "as".
    EXPECT_EQ(ex.OwnerSelect("ROLNAME"), ", a.usename as ROLNAME");
    EXPECT_EQ(ex.OwnerJoin("c.relowner"), "LEFT JOIN pg_catalog.pg_user a on a.usesysid = c.relowner");
    ex.IsPgAuthid = true;
    ex.IsPgShadow = false;
    EXPECT_EQ(ex.OwnerSelect(), ", a.rolname");
    EXPECT_EQ(ex.OwnerSelect("ROLNAME"), ", a.rolname ROLNAME");
    EXPECT_EQ(ex.OwnerJoin("t.typowner"), "LEFT JOIN pg_catalog.pg_roles a on a.oid = t.typowner");

    // The default prefix is "and ", and the second call shows a caller-given prefix such as "where
    // ".
    EXPECT_EQ(extract::TPGDBExtract::SchemaFilter("n.nspname"),
              "and n.nspname not in ('information_schema', 'pg_catalog', 'pg_toast', 'pg_temp_1')\n"
              "and left(n.nspname, 6)<>'pldbg_'\n"
              "and left(n.nspname, 8)<>'plpgsql_'");
    EXPECT_EQ(extract::TPGDBExtract::SchemaFilter("ns.nspname", "where ").substr(0, 24),
              "where ns.nspname not in ");
}

TEST(PqAdapterOffline, ParametersFollowTheTextAndErrorsGoThroughTheErrorPath) {
    extract::TDBCConnectionPq pq;
    pq.SetName("DBCnnD");
    std::vector<std::string> errors;
    std::vector<std::string> log;
    pq.OnErrorMessage = [&](const void*, const std::string& t) { errors.push_back(t); };
    pq.OnLogNextLine = [&](const void*, const std::string& t) { log.push_back(t); };
    // The adapter reports dbInterBase as its type while listing PostgreSQL among its supported
    // databases.
    EXPECT_EQ(pq.DatabaseType(), structure::TDatabaseType::dbInterBase);
    EXPECT_TRUE(pq.SupportedDatabases().contains(structure::TDatabaseType::dbPostgreSQL));

    auto q = pq.CreateQuery();
    q->SQL().Add("select c.conname from pg_catalog.pg_constraint c");
    q->SQL().Add("where c.contypid=:CONTYPID and c.contype='c' and c.conname::text <> ':nope'");
    // Parameters are found in the SQL text: ":CONTYPID" counts, while ":nope" inside a quoted
    // literal and the "::text" cast do not, which gives one parameter.
    ASSERT_EQ(q->Params().size(), 1U);
    // Look-up ignores case, and the parameter keeps the spelling used in the text.
    EXPECT_EQ(q->ParamByName("contypid").Name(), "CONTYPID");
    q->ParamByName("CONTYPID").SetAsInteger(42);
    // The value is stored as text, so 42 reads back as "42".
    EXPECT_EQ(q->ParamByName("CONTYPID").Value(), "42");
    q->SQL().Clear();
    // Clearing the SQL drops the parameters parsed from it.
    EXPECT_TRUE(q->Params().empty());

    q->SetParamCheck(false);
    q->SQL().Add("select :CONTYPID");
    EXPECT_TRUE(q->Params().empty());
    // With parameter checking off the text is not scanned, so asking for any parameter throws.
    EXPECT_ANY_THROW(q->ParamByName("CONTYPID"));

    // No session to drive: the connect fails through the error path and is swallowed.
    pq.ConnectionOptions().fDatabaseName = "o'db";
    EXPECT_NO_THROW(pq.SetConnected(true));
    EXPECT_FALSE(pq.Connected());
    // The database name is quoted with its single quote doubled: o'db becomes 'o''db'.
    EXPECT_EQ(log, std::vector<std::string>{"Connect to: 'o''db'..."});
    ASSERT_EQ(errors.size(), 1U);

    EXPECT_FALSE(pq.CreateDatabase());
    // The unsupported operation returns false and reports the class and the component's name.
    EXPECT_EQ(errors.back(), "TDBCConnectionPq (DBCnnD): CreateDatabase not supported.");
}

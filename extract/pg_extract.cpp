#include "extract/pg_extract.h"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "script/pg_sql_parser.h"
#include "structure/custom_objs.h"
#include "structure/db_obj.h"
#include "structure/db_structure.h"
#include "structure/dbc_connection.h"

namespace qav::extract {

using structure::TCmpObjType;

namespace {

/// Process-wide stop request, shared by every extraction.
std::atomic<bool> g_stopRequested{false};

/// A savepoint around a reader that catches its own errors. Inside the extraction's snapshot
/// transaction a failed statement aborts the transaction; rolling back to the savepoint lets
/// the following steps run.
class ReaderSavepoint {
public:
    explicit ReaderSavepoint(TPGDBExtract& x) : m_x(x) {}
    ReaderSavepoint(const ReaderSavepoint&) = delete;
    ReaderSavepoint& operator=(const ReaderSavepoint&) = delete;

    /// Sets the savepoint when a transaction is open; a failure throws (the reader's failure).
    void begin() {
        structure::TDBCCustomConnection* cnn = m_x.DBCConnection();
        if (!cnn || !cnn->InTransaction()) return;
        m_q = cnn->CreateQuery();
        if (!m_q) return;
        run("SAVEPOINT qav_reader");
        m_active = true;
    }
    /// Drops the savepoint after the reader succeeded; a failure throws.
    void release() {
        if (!m_active) return;
        m_active = false;
        run("RELEASE SAVEPOINT qav_reader");
    }
    /// After a failure: returns the transaction to the savepoint. When even that fails (a lost
    /// session) the message is logged; the reader's failure is reported anyway.
    void rollback() {
        if (!m_active) return;
        m_active = false;
        try {
            run("ROLLBACK TO SAVEPOINT qav_reader");
            run("RELEASE SAVEPOINT qav_reader");
        } catch (const std::exception& e) {
            m_x.DoLogNextLine(e.what());
        }
    }

private:
    void run(const char* statement) {
        m_q->SQL().SetText(statement);
        m_q->ExecSQL();
        m_q->Close();
    }

    TPGDBExtract& m_x;
    std::unique_ptr<structure::TDBCQuery> m_q;
    bool m_active = false;
};

} // namespace

void TPGDBExtract::ParserDeleter::operator()(script::TPGSQLParser* p) const {
    delete p;
}

TPGDBExtract::TPGDBExtract() {
    fProgressMaxValue = 16;
    fProgressValue = 0;
    fDatabaseType = structure::TDatabaseType::dbPostgreSQL;
}

TPGDBExtract::~TPGDBExtract() {
    SetDBCConnection(nullptr);
}

void TPGDBExtract::SetDBCConnection(structure::TDBCCustomConnection* value) {
    if (value == fConnection) return;
    if (fConnection && fConnectionNotification != 0)
        fConnection->RemoveFreeNotification(fConnectionNotification);
    fConnectionNotification = 0;
    fConnection = value;
    if (fConnection)
        fConnectionNotification = fConnection->AddFreeNotification([this](structure::TDBCCustomConnection*) {
            fConnection = nullptr;
            fConnectionNotification = 0;
        });
}

bool TPGDBExtract::StopRequested() {
    return g_stopRequested.load(std::memory_order_relaxed);
}

void TPGDBExtract::SetStopRequested(bool value) {
    g_stopRequested.store(value, std::memory_order_relaxed);
}

void TPGDBExtract::progress(int value) {
    fProgressValue = value;
    DoProgress(fProgressValue, fProgressMaxValue);
}

void TPGDBExtract::PumpMessages() {
    if (OnPumpMessages) OnPumpMessages();
}

void TPGDBExtract::LogObject(const std::string& designation) {
    if (fShowFullLog) DoLogNextLine("---" + designation);
}

void TPGDBExtract::NoteReaderFailure(const std::string& statement, const std::string& message) {
    DoLogNextLine(statement);
    DoLogNextLine(message);
    fReaderFailed = true;
    DoErrorMessage(message);
}

bool TPGDBExtract::RunGuardedReader(const std::string& statement, const std::function<void()>& body) {
    ReaderSavepoint guard(*this);
    try {
        guard.begin();
        body();
        guard.release();
        return true;
    } catch (const std::exception& e) {
        guard.rollback();
        NoteReaderFailure(statement, e.what());
        return false;
    }
}

std::string TPGDBExtract::OwnerSelect(const std::string& alias) const {
    if (IsPgAuthid) return alias.empty() ? ", a.rolname" : ", a.rolname " + alias;
    if (IsPgShadow) return ", a.usename as " + (alias.empty() ? std::string("rolname") : alias);
    return {};
}

std::string TPGDBExtract::OwnerJoin(const std::string& ownerColumn) const {
    // The public views over the role catalogs: pg_authid and pg_shadow themselves are readable
    // by superusers only, and the reader must work for the owner of the database too.
    if (IsPgAuthid) return "LEFT JOIN pg_catalog.pg_roles a on a.oid = " + ownerColumn;
    if (IsPgShadow) return "LEFT JOIN pg_catalog.pg_user a on a.usesysid = " + ownerColumn;
    return {};
}

void TPGDBExtract::AddLines(structure::TDBCStrings& sql, const std::string& text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        sql.Add(line);
}

structure::TPGSQLServerVersionType TPGDBExtract::ConfiguredVersion() const {
    const structure::TPGSQLServerOptions* o = fStructure ? fStructure->PGSQLServerOptions() : nullptr;
    return o ? o->SQLServerVersion() : structure::TPGSQLServerOptions::kInitialVersion;
}

std::string TPGDBExtract::SchemaFilter(const std::string& nspColumn, const std::string& lead) {
    return lead + nspColumn + " not in ('information_schema', 'pg_catalog', 'pg_toast', 'pg_temp_1')\n" +
           "and left(" + nspColumn + ", 6)<>'pldbg_'\n" + "and left(" + nspColumn + ", 8)<>'plpgsql_'";
}

std::string TPGDBExtract::NotExtensionMember(const std::string& catalog, const std::string& oidColumn,
                                             const std::string& lead) {
    // One hashed set of the extensions' members, read through pg_depend's index on the
    // referenced object (every 'e' link refers to an extension), instead of a probe per row.
    return lead + oidColumn +
           " not in (select xd.objid from pg_catalog.pg_depend xd"
           " where xd.refclassid = cast('pg_catalog.pg_extension' as pg_catalog.regclass)"
           " and xd.classid = cast('pg_catalog." +
           catalog + "' as pg_catalog.regclass) and xd.deptype = 'e')";
}

// One consistent picture of the catalog: every statement of the extraction sees the same
// snapshot, and with an empty search path the server prints every name schema-qualified
// (view bodies, defaults, checks, type names), as pg_dump reads it. The search path is set for
// the transaction only, so the caller's session is left as it was found.
void TPGDBExtract::beginSnapshot() {
    fQ->SQL().Add("START TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY");
    fQ->ExecSQL();
    fQ->Close();
    fQ->SQL().Clear();
    // No parallel workers either, for the transaction only: the two readers already share the
    // cores with the program, and a worker builds its own catalog caches from cold.
    fQ->SQL().Add("SELECT pg_catalog.set_config('search_path', '', true),");
    fQ->SQL().Add("pg_catalog.set_config('max_parallel_workers_per_gather', '0', true)");
    fQ->Open();
    fQ->Close();
    fQ->SQL().Clear();
}

void TPGDBExtract::endSnapshot() {
    if (!fConnection) return;
    try {
        if (fConnection->InTransaction()) fConnection->Rollback();
    } catch (const std::exception& e) {
        // Nothing was written in the read-only transaction; a session that cannot roll back is
        // broken and ends it anyway.
        DoLogNextLine(e.what());
    }
}

bool TPGDBExtract::ExtractDatabase() {
    fMsgMngr.Clear();
    fReaderFailed = false;
    fProgressMaxValue = 16;
    progress(0);

    const std::string prefix = std::string(ClassName()) + ".ExtractDatabase(): ";
    if (!fConnection) {
        DoErrorMessage(prefix + "Connection property not assigned.");
        return false;
    }
    if (fConnection->ConnectionType() == structure::TconnectionType::cnAbstract) {
        DoErrorMessage(prefix + "ConnectionType in Connection not specified.");
        return false;
    }
    if (!fStructure || !fStructure->Objs()) {
        DoErrorMessage(prefix + "DBStructure not assigned.");
        return false;
    }

    structure::TCustomObjs* objs = fStructure->Objs();
    fStructure->Clear();
    objs->ExtractFrom = structure::TExtractFromType::efDatabase;
    fStructure->SetDatabaseType(structure::TDatabaseType::dbPostgreSQL);
    objs->ConnectionOptions().Assign(fConnection->ConnectionOptions());

    fQ = fConnection->CreateQuery();
    if (!fQ) {
        DoErrorMessage(prefix + "Connection cannot create a query.");
        return false;
    }

    // The whole read runs on one session: the caller's when it opened one (it stays open, with
    // its settings), else one opened here and closed at the end.
    const bool ownSession = !fConnection->Connected();
    bool ok = true;
    bool stopped = false;
    try {
        PumpMessages();
        fConnection->SetPGSQLServerOptions(objs->PGSQLServerOptions());
        if (ownSession) fConnection->SetConnected(true);
        LogDefinedSQLVersion();
        PumpMessages();
        beginSnapshot();
        stopped = !runSteps();
        progress(16);
    } catch (const std::exception& e) {
        DoErrorMessage(e.what());
        ok = false;
    } catch (...) {
        DoErrorMessage(prefix + "unknown error.");
        ok = false;
    }

    fParser.reset();
    endSnapshot();
    try {
        if (ownSession) fConnection->SetConnected(false);
    } catch (const std::exception& e) {
        DoErrorMessage(e.what());
        ok = false;
    }
    fQ.reset();

    // A reader that caught its own error, or a stop request, leaves the structure incomplete:
    // a master read without its tables must never pass for a complete one.
    if (stopped) DoLogNextLine(prefix + "stopped.");
    return ok && !fReaderFailed && !stopped;
}

bool TPGDBExtract::runSteps() {
    // A progress point: report the value, then look at the stop flag.
    auto point = [this](int value) {
        progress(value);
        return !StopRequested();
    };
    // A gated catalog step: its log line, the reader (none for the kinds not read here), a pump.
    auto step = [this](TCmpObjType kind, const char* logLine, void (TPGDBExtract::*reader)()) {
        if (StopRequested()) return false;
        if (!fExtractObjects.contains(kind)) return true;
        DoLogNextLine(logLine);
        if (reader) (this->*reader)();
        PumpMessages();
        return !StopRequested();
    };

    // The parser, for the bodies read below.
    fParser.reset(new script::TPGSQLParser(fStructure->Objs()));
    fParser->OnErrorMessage = OnErrorMessage;
    fParser->SetUpdateProgress(false);
    // Catalog identifiers and schemas, whatever the kinds.
    ExtractCatalogIds();
    ExtractSchemas();
    // Extensions, whatever the kinds: what the other kinds may use.
    ExtractExtensions();
    PumpMessages();
    if (StopRequested()) return false;

    if (!step(TCmpObjType::coDomain, "Extracting conversions...", &TPGDBExtract::ExtractConversions) ||
        !step(TCmpObjType::coDomain, "Extracting domains...", &TPGDBExtract::ExtractDomains) ||
        !step(TCmpObjType::coDomain, "Extracting types...", &TPGDBExtract::ExtractTypes) ||
        !step(TCmpObjType::coDomain, "Extracting operators...", &TPGDBExtract::ExtractOperators) ||
        !step(TCmpObjType::coDomain, "Extracting operator classes...",
              &TPGDBExtract::ExtractOperatorClasses) ||
        !point(1) || !point(2) ||
        !step(TCmpObjType::coGenerator, "Extracting sequences...", &TPGDBExtract::ExtractSequences) ||
        !step(TCmpObjType::coTable, "Extracting tables...", &TPGDBExtract::ExtractTables) || !point(3) ||
        !step(TCmpObjType::coView, "Extracting views...", &TPGDBExtract::ExtractViews) || !point(4) ||
        // Routines are read with the tables too: a check, default, index or operator of the
        // installer's kinds may need a routine made first.
        !step(fExtractObjects.contains(TCmpObjType::coProcedure) ? TCmpObjType::coProcedure
                                                                 : TCmpObjType::coTable,
              "Extracting functions...", &TPGDBExtract::ExtractFunctions) ||
        !point(5) ||
        !step(TCmpObjType::coTrigger, "Extracting triggers...", &TPGDBExtract::ExtractTriggers) ||
        !point(6) || !step(TCmpObjType::coRule, "Extracting rules...", &TPGDBExtract::ExtractRules) ||
        !point(6) || !step(TCmpObjType::coIndex, "Extracting indexes...", &TPGDBExtract::ExtractIndexes) ||
        !point(7) ||
        !step(TCmpObjType::coPrimaryKey, "Extracting primary keys...", &TPGDBExtract::ExtractPrimaryKeys) ||
        !point(8) ||
        !step(TCmpObjType::coUnique, "Extracting unique constraints...", &TPGDBExtract::ExtractUniques) ||
        !point(9) ||
        !step(TCmpObjType::coForeignKey, "Extracting foreign keys...", &TPGDBExtract::ExtractForeignKeys) ||
        !point(10) ||
        !step(TCmpObjType::coCheck, "Extracting check constraints...", &TPGDBExtract::ExtractChecks) ||
        !point(11) ||
        // Row security, policies and privileges come with the kinds beyond the installer's.
        !step(TCmpObjType::coTrigger, "Extracting policies...", &TPGDBExtract::ExtractPolicies) ||
        !step(TCmpObjType::coTrigger, "Extracting privileges...", &TPGDBExtract::ExtractPrivileges) ||
        !step(TCmpObjType::coDescription, "Extracting comments...", &TPGDBExtract::ExtractDescriptions) ||
        !point(12) || !point(13))
        return false;
    LinkRoutineUsers();

    // The catalog's dependency table is not read; links come from the parser.
    DoLogNextLine("Extracting dependencies...");
    parseAndLink();
    // The progress bar's last point: the reading is complete.
    progress(16);
    fParser.reset();
    return true;
}

void TPGDBExtract::parseAndLink() {
    structure::TCustomObjs* objs = fStructure->Objs();
    DoLogNextLine("Parsing bodies...");
    for (auto* list : {&objs->Prc, &objs->Trg, &objs->Rul, &objs->Viw}) {
        for (int i = 0; i < list->Count(); ++i) {
            fParser->ParseObjText(list->Objects(i));
            PumpMessages();
        }
    }
    DoLogNextLine("Linking dependencies...");
    fParser->Link_Depend();
    fMsgMngr.CopyFrom(&fParser->MsgMngr());
}

std::string qualifiedName(const std::string& visibleFn, const std::string& oid, const std::string& nsp,
                          const std::string& name) {
    return "case when pg_catalog." + visibleFn + "(" + oid + ") then pg_catalog.quote_ident(" + name +
           ") else pg_catalog.quote_ident(" + nsp + ") || '.' || pg_catalog.quote_ident(" + name + ") end";
}

} // namespace qav::extract

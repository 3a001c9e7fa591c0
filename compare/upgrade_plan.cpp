/*
 * Builds an upgrade script that brings a target PostgreSQL database in line with a master: both
 * are read into structures, compared, filtered, and the script lines can then be saved or run.
 * TUpgradePlan owns both structures, the statement collector and the comparer; the comparer writes
 * its statements into that collector, and its messages and the collector's both land in
 * m_compareMessages. The calls go Extract, then Compare, then Filter, and Prepare runs all three
 * in that order. Compare does nothing until Extract has succeeded, and it uses the target
 * connection that Extract keeps. RunUpgradeScript runs lines with autocommit on and goes on past
 * each failing statement.
 */
#include "compare/upgrade_plan.h"

#include <fstream>
#include <stdexcept>

#include "access/connection.h"
#include "access/db_error.h"
#include "access/script_runner.h"
#include "access/script_splitter.h"
#include "compare/comparer.h"
#include "compare/pg_expr_normalizer.h"
#include "extract/dbc_pq_connection.h"
#include "extract/pg_extract.h"
#include "script/sql_exec.h"
#include "script/statement_filter.h"
#include "structure/db_structure.h"
#include "structure/options.h"

namespace qav::compare {

// Returns false if connecting fails or extraction fails; messages from both the connection and the
// extractor are appended to messages. The server version is always set to 14.x here.
bool ReadStructure(access::Connection& session, structure::TDBStructure& st,
                   const structure::TCmpObjSetType& kinds, std::vector<std::string>& messages) {
    try {
        session.connect();
    } catch (const std::exception& e) {
        messages.emplace_back(std::string("cannot connect: ") + e.what());
        return false;
    }

    structure::TPGSQLServerOptions serverOptions;
    serverOptions.SetSQLServerVersion(structure::TPGSQLServerVersionType::st_PostgreSQL_14x);
    st.SetPGSQLServerOptions(serverOptions);

    auto collect = [&messages](const void*, const std::string& text) { messages.push_back(text); };
    extract::TDBCConnectionPq connection;
    connection.SetDatabase(&session);
    connection.OnErrorMessage = collect;

    extract::TPGDBExtract extractor;
    extractor.SetDBCConnection(&connection);
    extractor.SetDBStructure(&st);
    extractor.SetExtractObjects(kinds);
    extractor.SetShowFullLog(false);
    extractor.OnErrorMessage = collect;
    const bool ok = extractor.ExtractDatabase();
    // The extractor's link to st is cleared before the extractor is destroyed on return.
    extractor.SetDBStructure(nullptr);
    return ok;
}

namespace {

/// "what: message" for every message, one per line; a bare "what" when there is none.
std::string failureText(const std::string& what, const std::vector<std::string>& messages) {
    // For example, what "x" with messages {"a","b"} gives "x: a\nx: b".
    if (messages.empty()) return what;
    std::string text;
    for (const auto& m : messages)
        text += (text.empty() ? "" : "\n") + what + ": " + m;
    return text;
}

} // namespace

TUpgradePlan::TUpgradePlan(structure::TCmpObjSetType kinds)
    : m_kinds(kinds), m_master(std::make_unique<structure::TDBStructure>()),
      m_target(std::make_unique<structure::TDBStructure>()), m_exec(std::make_unique<script::TPGSQLExec>()),
      m_comparer(std::make_unique<TDBComparer>()) {
    m_comparer->SetCompareObjects(m_kinds);
    m_comparer->SetSQLExec(m_exec.get());
    m_comparer->OnErrorMessage = [this](const void*, const std::string& text) {
        m_compareMessages.push_back(text);
    };
    // Collector messages share the comparer's handler, so they also land in m_compareMessages.
    m_exec->OnErrorMessage = m_comparer->OnErrorMessage;
}

TUpgradePlan::TUpgradePlan() : TUpgradePlan(InstallerCompareObjects()) {}

TUpgradePlan::~TUpgradePlan() {
    // The comparer forgets the structures before they go.
    m_comparer.reset();
}

bool TUpgradePlan::Extract(access::Connection& master, access::Connection& target) {
    // Both fields are reset first, so a failed call leaves Compare doing nothing and the old error
    // text gone.
    m_extracted = false;
    m_errorText.clear();
    std::vector<std::string> messages;
    if (!ReadStructure(master, *m_master, m_kinds, messages)) {
        m_errorText = failureText("cannot read the master database", messages);
        return false;
    }
    messages.clear();
    if (!ReadStructure(target, *m_target, m_kinds, messages)) {
        m_errorText = failureText("cannot read the target database", messages);
        return false;
    }
    m_extracted = true;
    // Only a pointer is kept: the target connection must still exist when Compare runs.
    m_targetSession = &target;
    return true;
}

void TUpgradePlan::Compare() {
    if (!m_extracted) return;
    m_compareMessages.clear();
    m_comparer->SetDBStructureMaster(m_master.get());
    m_comparer->SetDBStructureTarget(m_target.get());
    // The normalizer is a local that lives only for CompareDatabases, so the comparer's pointer to
    // it is cleared straight after.
    PgExprNormalizer normalizer(*m_targetSession);
    m_comparer->setExprNormalizer(&normalizer);
    m_comparer->CompareDatabases();
    m_comparer->setExprNormalizer(nullptr);
}

int TUpgradePlan::Filter() {
    return script::DisableFilteredStatements(*m_exec);
}

std::vector<std::string> TUpgradePlan::ScriptLines() const {
    std::vector<std::string> lines;
    m_exec->GetScript(lines, true);
    return lines;
}

bool TUpgradePlan::Prepare(access::Connection& master, access::Connection& target) {
    if (!Extract(master, target)) return false;
    Compare();
    Filter();
    return true;
}

int TUpgradePlan::StatementCount() const {
    int count = 0;
    // Only pieces the splitter marks as Sql are counted, so other kinds of pieces are left out.
    for (const auto& st : access::splitStatements(JoinScriptLines(ScriptLines())))
        if (st.kind == access::StatementKind::Sql) ++count;
    return count;
}

std::string JoinScriptLines(const std::vector<std::string>& lines) {
    std::string text;
    // Every line gets CRLF, including the last: {"A","B"} gives "A\r\nB\r\n".
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

void SaveScriptLines(const std::string& path, const std::vector<std::string>& lines) {
    // Binary mode keeps the CRLF endings unchanged; the second check after close catches failures
    // that occur while the output is written out.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << JoinScriptLines(lines);
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

TUpgradeRunResult RunUpgradeScript(access::Connection& target, const std::vector<std::string>& lines,
                                   const TUpgradeFailureEvent& onFailure) {
    TUpgradeRunResult result;
    try {
        target.ensureConnected();
    } catch (const std::exception& e) {
        result.error = e.what();
        return result;
    }
    // started is true only once a connection is in place; executed and failed come from the
    // runner.
    result.started = true;

    access::ScriptRunner runner(target);
    runner.setAutoCommit(true);
    runner.setOnError([&onFailure](const access::DbError& error, const std::string& statement) {
        if (onFailure) onFailure(error, statement);
        // Each failure is reported to onFailure, if one is set, and the run then goes on with the
        // next statement.
        return access::TErrorAction::eaContinue;
    });
    const access::ScriptResult run = runner.execute(JoinScriptLines(lines));
    result.executed = run.executed;
    result.failed = run.failed;
    return result;
}

} // namespace qav::compare

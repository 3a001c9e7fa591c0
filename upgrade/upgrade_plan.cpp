#include "upgrade/upgrade_plan.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <exception>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "access/connection.h"
#include "access/db_error.h"
#include "access/script_splitter.h"
#include "compare/comparer.h"
#include "upgrade/dependents.h"
#include "upgrade/pg_expr_normalizer.h"
#include "extract/dbc_pq_connection.h"
#include "extract/pg_extract.h"
#include "script/sql_exec.h"
#include "script/statement_filter.h"
#include "structure/db_structure.h"
#include "structure/options.h"

namespace qav::upgrade {

namespace {

/// Opens @p session for a reading (nothing when it is open): the timeouts of @p config, then the
/// lock timeout of the session. False with the reason in @p messages when it cannot connect.
bool openForReading(access::Connection& session, const TUpgradeConfig& config,
                    std::vector<std::string>& messages) {
    try {
        // The catalog functions (pg_get_viewdef and the like) lock what they look at; a session
        // holding such a lock must not keep the reading waiting for ever. The reader keeps this
        // session for the whole reading; the timeout also goes with the settings of a session
        // opened again later.
        session.setConnectTimeout(config.connectTimeoutSeconds);
        session.setLockTimeout(config.lockTimeoutMs);
        session.connect();
        session.execute("SET lock_timeout = " + std::to_string(std::max(config.lockTimeoutMs, 0)));
    } catch (const std::exception& e) {
        messages.emplace_back(std::string("cannot connect: ") + e.what());
        return false;
    }
    return true;
}

/// A catalog reading's limit on a silent server, set on its session for the reading only.
class AnswerDeadline {
public:
    AnswerDeadline(access::Connection& session, int seconds)
        : m_session(session), m_before(session.settings().answerTimeoutMs) {
        m_session.setAnswerTimeout(seconds > 0 ? seconds * 1000 : 0);
    }
    ~AnswerDeadline() { m_session.setAnswerTimeout(m_before); }
    AnswerDeadline(const AnswerDeadline&) = delete;
    AnswerDeadline& operator=(const AnswerDeadline&) = delete;

private:
    access::Connection& m_session;
    int m_before;
};

} // namespace

bool ReadStructure(access::Connection& session, structure::TDBStructure& st, const TUpgradeConfig& config,
                   const TUpgradeEvents& events, std::vector<std::string>& messages) {
    const AnswerDeadline deadline(session, config.readAnswerTimeoutSeconds);
    if (!openForReading(session, config, messages)) return false;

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
    extractor.SetExtractObjects(config.kinds);
    extractor.SetShowFullLog(false);
    extractor.OnErrorMessage = collect;
    if (events.onPumpMessages) extractor.OnPumpMessages = events.onPumpMessages;
    if (events.onReadStep)
        extractor.OnLogNextLine = [&events](const void*, const std::string& text) {
            events.onReadStep(text);
        };
    // The reader may ask about one object more than once; each is logged once.
    std::set<std::string> leftOut;
    if (config.objectFilter) {
        extractor.SetExcludeObjsNames("pg_toast_temp\npg_temp");
        extractor.OnAcceptObj = [&events, &leftOut](const void*, const std::string& name,
                                                    structure::TDbObject, bool& accept) {
            accept = !script::IsLeftOutObjectName(name);
            if (!accept && events.onLog && leftOut.insert(name).second)
                events.onLog("left out of the upgrade while reading: " + name);
        };
    }
    const bool ok = extractor.ExtractDatabase();
    extractor.SetDBStructure(nullptr);
    return ok;
}

namespace {

/// "what: message" for every message, one per line; a bare "what" when there is none.
std::string failureText(const std::string& what, const std::vector<std::string>& messages) {
    if (messages.empty()) return what;
    std::string text;
    for (const auto& m : messages)
        text += (text.empty() ? "" : "\n") + what + ": " + m;
    return text;
}

} // namespace

TUpgradePlan::TUpgradePlan(TUpgradeConfig config)
    : m_config(config), m_master(std::make_unique<structure::TDBStructure>()),
      m_target(std::make_unique<structure::TDBStructure>()), m_exec(std::make_unique<script::TPGSQLExec>()),
      m_comparer(std::make_unique<compare::TDBComparer>()) {
    for (auto* st : {m_master.get(), m_target.get()})
        st->SetDatabaseType(structure::TDatabaseType::dbPostgreSQL);
    m_exec->fEncode = structure::TdbcEncode::encUTF8;
    m_comparer->Encode = structure::TdbcEncode::encUTF8;
    m_comparer->SetCompareObjects(m_config.kinds);
    m_comparer->SetSQLExec(m_exec.get());
    m_comparer->OnErrorMessage = [this](const void*, const std::string& text) { compareMessage(text); };
    m_exec->OnErrorMessage = m_comparer->OnErrorMessage;
}

TUpgradePlan::~TUpgradePlan() {
    // The comparer forgets the structures before they go.
    m_comparer.reset();
}

bool TUpgradePlan::read(access::Connection& session, structure::TDBStructure& st, const char* what) {
    m_errorText.clear();
    m_readMessages.clear();
    st.Clear();
    if (ReadStructure(session, st, m_config, Events, m_readMessages)) return true;
    m_errorText = failureText(what, m_readMessages);
    if (Events.onLog)
        for (const auto& m : m_readMessages)
            Events.onLog(m);
    return false;
}

bool TUpgradePlan::ExtractMaster(access::Connection& master) {
    m_masterRead = read(master, *m_master, "cannot read the master database");
    return m_masterRead;
}

bool TUpgradePlan::ExtractTarget(access::Connection& target) {
    m_targetRead = read(target, *m_target, "cannot read the target database");
    m_targetSession = m_targetRead ? &target : nullptr;
    return m_targetRead;
}

namespace {

/// @p events with every callback behind @p lock, so that two readings on two threads report
/// one at a time; the pump only when @p pump (it belongs to the thread of the caller's window).
TUpgradeEvents serialized(const TUpgradeEvents& events, std::mutex& lock, bool pump) {
    TUpgradeEvents out;
    if (events.onLog)
        out.onLog = [&events, &lock](const std::string& text) {
            const std::lock_guard hold(lock);
            events.onLog(text);
        };
    if (events.onReadStep)
        out.onReadStep = [&events, &lock](const std::string& text) {
            const std::lock_guard hold(lock);
            events.onReadStep(text);
        };
    if (pump && events.onPumpMessages)
        out.onPumpMessages = [&events, &lock] {
            const std::lock_guard hold(lock);
            events.onPumpMessages();
        };
    return out;
}

} // namespace

bool TUpgradePlan::Extract(access::Connection& master, access::Connection& target) {
    m_masterRead = false;
    m_targetRead = false;
    m_masterFailed = false;
    m_targetSession = nullptr;
    m_errorText.clear();
    m_readMessages.clear();
    m_master->Clear();
    m_target->Clear();

    // Both sessions are opened here, one after the other: the client library's authentication
    // is not proven safe when two threads log in at the same moment (a reading that finds its
    // session open keeps it).
    std::vector<std::string> masterMessages;
    std::vector<std::string> targetMessages;
    const bool masterOpen = openForReading(master, m_config, masterMessages);
    const bool targetOpen = masterOpen && openForReading(target, m_config, targetMessages);

    std::mutex lock;
    const TUpgradeEvents masterEvents = serialized(Events, lock, false);
    const TUpgradeEvents targetEvents = serialized(Events, lock, true);
    bool masterOk = false;
    bool targetOk = false;
    // Both databases at once: the master on a thread of its own, the target on the caller's.
    // Each reading has its own session, structure, extractor and parser; what they share is
    // the events (serialized) and the process-wide stop flag (atomic).
    if (masterOpen && targetOpen) {
        std::exception_ptr masterFailure;
        std::thread masterReading([&] {
            try {
                masterOk = ReadStructure(master, *m_master, m_config, masterEvents, masterMessages);
            } catch (...) {
                masterFailure = std::current_exception();
            }
        });
        try {
            targetOk = ReadStructure(target, *m_target, m_config, targetEvents, targetMessages);
        } catch (...) {
            masterReading.join();
            throw;
        }
        masterReading.join();
        if (masterFailure) std::rethrow_exception(masterFailure);
    }

    m_masterRead = masterOk;
    m_targetRead = targetOk;
    // The master's failure is reported first, as when the readings ran one after the other; a
    // target that could not be opened is reported though the master was not read.
    m_masterFailed = !masterOpen || (targetOpen && !masterOk);
    const bool targetFailed = masterOpen && !targetOk;
    for (auto* reading : {&masterMessages, &targetMessages}) {
        const bool isMaster = reading == &masterMessages;
        if (!(isMaster ? m_masterFailed : targetFailed)) continue;
        m_readMessages = *reading;
        m_errorText = failureText(
            isMaster ? "cannot read the master database" : "cannot read the target database", m_readMessages);
        if (Events.onLog)
            for (const auto& m : m_readMessages)
                Events.onLog(m);
        return false;
    }
    m_readMessages = std::move(targetMessages);
    m_targetSession = &target;
    return true;
}

void TUpgradePlan::Compare() {
    if (!m_masterRead || !m_targetRead) return;
    m_compareMessages.clear();
    m_comparer->SetDBStructureMaster(m_master.get());
    m_comparer->SetDBStructureTarget(m_target.get());
    PgExprNormalizer normalizer(*m_targetSession);
    m_comparer->setExprNormalizer(&normalizer);
    m_comparer->CompareDatabases();
    m_comparer->setExprNormalizer(nullptr);
    keepDependents();
}

void TUpgradePlan::keepDependents() {
    try {
        const TKeptDependents kept = KeepDependents(*m_exec, *m_targetSession);
        if (!Events.onLog) return;
        for (const auto& d : kept.kept)
            Events.onLog("dropped and made again around the change it depends on: " + d.kind + " " + d.name);
        for (const auto& note : kept.notes)
            Events.onLog("the dependents of a change depend on each other in a cycle (" + note +
                         "); they may fail to be made again");
    } catch (const std::exception& e) {
        // The changes stay as they are: those with dependents fail and are reported.
        compareMessage(std::string("cannot look up what depends on the changes in the target: ") + e.what());
    }
}

void TUpgradePlan::compareMessage(const std::string& text) {
    m_compareMessages.push_back(text);
    if (Events.onCompareMessage) Events.onCompareMessage(text);
}

int TUpgradePlan::Filter() {
    if (!m_config.objectFilter) return 0;
    return script::DisableFilteredStatements(*m_exec, [this](const structure::TStatement& st) {
        if (Events.onLog) Events.onLog("left out of the upgrade script: " + script::DescribeStatement(st));
    });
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
    for (const auto& st : access::splitStatements(JoinScriptLines(ScriptLines())))
        if (st.kind == access::StatementKind::Sql) ++count;
    return count;
}

std::string JoinScriptLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

void SaveScriptLines(const std::string& path, const std::vector<std::string>& lines) {
    SaveTextFile(path, JoinScriptLines(lines));
}

void SaveTextFile(const std::string& path, const std::string& text) {
    namespace fs = std::filesystem;
    const fs::path target = fs::u8path(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");

    // A new file of our own beside the target: "x" creates it exclusively, so neither an
    // existing file nor a link planted under the temporary name is ever opened.
    std::random_device random;
    fs::path temporary;
    std::FILE* out = nullptr;
    for (int attempt = 0; attempt < 16 && out == nullptr; ++attempt) {
        temporary = folder / ("." + target.filename().string() + "." + std::to_string(random()) + ".tmp");
        out = std::fopen(temporary.string().c_str(), "wbx");
    }
    if (out == nullptr) throw std::runtime_error("cannot write " + path);
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    const bool closed = std::fclose(out) == 0;
    std::error_code error;
    if (written && closed) fs::rename(temporary, target, error);
    if (!written || !closed || error) {
        fs::remove(temporary, error);
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace qav::upgrade

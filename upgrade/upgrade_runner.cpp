#include "upgrade/upgrade_runner.h"

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <thread>
#include <utility>

#include "access/connection.h"
#include "access/db_error.h"
#include "access/script_splitter.h"
#include "script/sql_exec.h"
#include "structure/kinds/ctr_data.h"
#include "structure/quoting.h"
#include "structure/sql_exec.h"
#include "upgrade/not_valid_rows.h"
#include "upgrade/upgrade_lock.h"
#include "upgrade/upgrade_plan.h"

namespace qav::upgrade {

using structure::TDbObject;
using structure::TDbOperation;
using structure::TStatement;
using structure::TStatType;

namespace {

constexpr const char* kCheckViolation = "23514";
constexpr const char* kForeignKeyViolation = "23503";
constexpr const char* kLockNotAvailable = "55P03";
constexpr const char* kDeadlockDetected = "40P01";
constexpr const char* kSerializationFailure = "40001";

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i == 0 ? "" : "\n") + lines[i];
    return text;
}

bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

/// What follows a statement's body in the rendered script (see script::StatementEnd).
std::string endOf(const TStatement& st) {
    const script::TStatementEnd end =
        script::StatementEnd(st, st.fSQLExec ? st.fSQLExec->DialectTerm() : std::string(";\r\n"));
    return (end.ownLine ? "\n" : "") + end.term;
}

bool isSchemaSwitch(const TStatement& st) {
    return st.ObjType == TDbObject::dboSchema && st.Operation == TDbOperation::odbSet;
}

// ---- grouping ----

/// Kinds that a drop and its re-create may carry under different labels.
TDbObject family(TDbObject kind) {
    switch (kind) {
    case TDbObject::dboPKey:
    case TDbObject::dboFKey:
    case TDbObject::dboUnique:
    case TDbObject::dboCheck:
    case TDbObject::dboReferences:
        return TDbObject::dboConstraint;
    case TDbObject::dboExprIndex:
        return TDbObject::dboIndex;
    case TDbObject::dboComputed:
        return TDbObject::dboField;
    case TDbObject::dboCtrDefault:
        return TDbObject::dboDefault;
    default:
        return kind;
    }
}

/// The parts of a dotted name, each unquoted ("a"."b""c" -> a, b"c); a plain part runs to the
/// next dot.
std::vector<std::string> nameParts(const std::string& name) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '"') {
            for (++i; i < name.size(); ++i) {
                if (name[i] != '"') {
                    parts.back() += name[i];
                } else if (i + 1 < name.size() && name[i + 1] == '"') {
                    parts.back() += '"';
                    ++i;
                } else {
                    break;
                }
            }
        } else if (c == '.') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

/// The object a statement is about. Drops carry the plain name and the schema apart, creates
/// often the quoted, qualified name; both come out as schema and plain name here. An empty
/// schema matches any.
struct ObjectKey {
    TDbObject kind = TDbObject::dboUnknown;
    std::string schema;
    std::string name;
    std::string owner;
};

ObjectKey keyOf(const TStatement& st) {
    ObjectKey key{family(st.ObjType), st.Shema, st.ObjName, {}};
    const std::vector<std::string> parts = nameParts(st.ObjName);
    if (parts.size() == 2 && (key.schema.empty() || parts[0] == key.schema)) {
        key.schema = parts[0];
        key.name = parts[1];
    } else if (parts.size() == 1) {
        key.name = parts[0];
    }
    if (!st.OwnName.empty()) key.owner = nameParts(st.OwnName).back();
    return key;
}

bool sameObject(const ObjectKey& a, const ObjectKey& b) {
    return a.kind == b.kind && a.name == b.name && a.owner == b.owner &&
           (a.schema.empty() || b.schema.empty() || a.schema == b.schema);
}

} // namespace

std::string StatementBody(const TStatement& st) {
    return joinLines(st.Text);
}

std::string StatementText(const TStatement& st) {
    return StatementBody(st) + endOf(st);
}

bool IsRunnable(const TStatement& st) {
    if (st.Disabled || st.Typ == TStatType::stComment) return false;
    // A drop of a constraint without a name is a note in comment form: nothing to run.
    return !access::splitStatements(StatementBody(st)).empty();
}

std::vector<const TStatement*> RunnableStatements(const structure::TCustomSQLExec& exec) {
    std::vector<const TStatement*> statements;
    for (const auto& st : exec.StatSeq)
        if (IsRunnable(*st)) statements.push_back(st.get());
    return statements;
}

std::vector<TUnitRange> GroupUnits(const std::vector<const TStatement*>& statements) {
    const std::size_t n = statements.size();
    std::vector<ObjectKey> keys;
    keys.reserve(n);
    for (const TStatement* st : statements)
        keys.push_back(keyOf(*st));

    // For every statement, the last statement that must share its unit.
    std::vector<std::size_t> reach(n);
    for (std::size_t i = 0; i < n; ++i) {
        reach[i] = i;
        if (statements[i]->Operation != TDbOperation::odbDrop || keys[i].kind == TDbObject::dboUnknown)
            continue;
        for (std::size_t j = i + 1; j < n; ++j)
            if (statements[j]->Operation == TDbOperation::odbCreate && sameObject(keys[i], keys[j])) {
                reach[i] = j;
                break;
            }
    }
    std::vector<TUnitRange> units;
    for (std::size_t i = 0; i < n;) {
        std::size_t last = reach[i];
        std::size_t j = i;
        for (; j <= last; ++j)
            last = std::max(last, reach[j]);
        units.push_back({i, j});
        i = j;
    }
    return units;
}

namespace {

// ---- running ----

/// Constraints added NOT VALID in this transaction that were not there before.
const std::string kNewNotValidSql = notValidConstraintsSql("not (c.oid = any($1::oid[]))");

const char* const kNotValidBeforeSql =
    "select coalesce(array_agg(oid)::text, '{}') from pg_constraint where not convalidated";

/// The lock our session waits for and who holds it, seen from another session.
const char* const kBlockersSql = R"sql(
select coalesce(l.relation::regclass::text, ''), b.pid, coalesce(a.application_name, ''),
       coalesce(a.state, '')
from pg_locks l
cross join lateral unnest(pg_blocking_pids(l.pid)) as b(pid)
left join pg_stat_activity a on a.pid = b.pid
where l.pid = $1 and not l.granted
order by b.pid
)sql";

std::string firstValue(const access::PgResultPtr& r) {
    return PQntuples(r.get()) > 0 && PQnfields(r.get()) > 0 ? PQgetvalue(r.get(), 0, 0) : std::string();
}

std::string describeBlockers(const TFailedUnit& unit) {
    std::string text;
    for (const auto& b : unit.blockers)
        text += std::string(text.empty() ? "" : ", ") + "pid " + std::to_string(b.pid) + " (application \"" +
                b.applicationName + "\", " + (b.state.empty() ? "state unknown" : b.state) + ")";
    return text.empty() ? "unknown sessions" : text;
}

/// A failure inside a unit: the error and the statement it came from.
struct UnitFailure {
    access::DbError error;
    std::string statement;
    std::string refusedHazard; ///< set when the unit was refused for the data it would lose
};

/// Thrown inside a unit whose data-losing statement finds rows that the plan did not see.
struct HazardRefusal {
    std::string description;
};

/// The statements that are counted again before they run, with what each could lose.
using Guards = std::map<const TStatement*, std::vector<const DataHazard*>>;

/// Why a unit may be tried again as it is: it waited too long for a lock, or the server ended
/// it to break a deadlock or a serialization conflict with another session.
bool worthRetrying(const std::string& sqlState) {
    return sqlState == kLockNotAvailable || sqlState == kDeadlockDetected ||
           sqlState == kSerializationFailure;
}

std::string retryReason(const std::string& sqlState) {
    if (sqlState == kDeadlockDetected) return "ended by the server to break a deadlock";
    if (sqlState == kSerializationFailure) return "ended by a serialization conflict";
    return "";
}

class UnitRunner {
public:
    UnitRunner(access::Connection& target, TTargetLock& lock, const TUpgradeConfig& config,
               const TUpgradeRunEvents& events, const Guards& guards, TUpgradeRunResult& result)
        : m_target(target), m_lock(lock), m_config(config), m_events(events), m_guards(guards),
          m_result(result) {}

    /// Runs one unit to its end: committed, or rolled back and reported. False when the
    /// session is lost and cannot be opened again (nothing more can run).
    bool run(const std::vector<const TStatement*>& unit) {
        const std::string searchPathBefore = m_searchPath;
        for (const TStatement* st : unit)
            if (isSchemaSwitch(*st)) m_searchPath = StatementText(*st);
        const bool switches = m_searchPath != searchPathBefore;
        for (int attempt = 0;; ++attempt) {
            std::vector<TNotValidConstraint> warnings;
            m_wait = {};
            std::optional<UnitFailure> failure = tryUnit(unit, warnings);
            if (!failure) {
                m_result.executed += static_cast<int>(unit.size());
                ++m_result.unitsApplied;
                for (auto& w : warnings) {
                    log("constraint " + w.constraint + " on " + w.table +
                        (w.stayed ? " stays NOT VALID" : " added NOT VALID") +
                        ": existing rows violate it (" +
                        (w.violatingRows < 0 ? std::string("count unknown")
                                             : std::to_string(w.violatingRows)) +
                        "); new rows are checked");
                    if (m_events.onWarning) m_events.onWarning(w);
                    m_result.warnings.push_back(std::move(w));
                }
                return true;
            }
            rollbackQuietly();
            if (!m_target.connected()) {
                // The session is gone with the unit; the server decides whether anything more
                // can run. A server that is back takes the unit again.
                if (!recover(true)) {
                    if (!m_result.busy) {
                        m_result.connectionLost = true;
                        m_result.error =
                            std::string("the connection to the target was lost: ") + failure->error.what();
                        log(m_result.error);
                    }
                    m_result.rolledBack += static_cast<int>(unit.size());
                    return false;
                }
                if (attempt < m_config.lockRetries) {
                    log(std::string("the connection to the target was lost and made again (") +
                        failure->error.what() + "); trying the unit again");
                    continue;
                }
                report(unit, *failure, false);
                return true;
            }
            const std::string& state = failure->error.sqlState();
            if (failure->refusedHazard.empty() && worthRetrying(state) && attempt < m_config.lockRetries) {
                const std::string pause = "; trying again in " + std::to_string(m_config.lockRetryPauseMs) +
                                          " ms (" + std::to_string(attempt + 1) + " of " +
                                          std::to_string(m_config.lockRetries) + ")";
                if (state == kLockNotAvailable)
                    log("waited too long for a lock on " +
                        (m_wait.lockedTable.empty() ? "an object" : m_wait.lockedTable) + " held by " +
                        describeBlockers(m_wait) + pause);
                else
                    log("the unit was " + retryReason(state) + " (" + namedRelations(failure->error.what()) +
                        ")" + pause);
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(std::max(m_config.lockRetryPauseMs, 0)));
                continue;
            }
            report(unit, *failure, state == kLockNotAvailable);
            return recover(switches);
        }
    }

private:
    std::optional<UnitFailure> tryUnit(const std::vector<const TStatement*>& unit,
                                       std::vector<TNotValidConstraint>& warnings) {
        std::string current;
        try {
            m_target.execute("BEGIN");
            if (m_config.lockTimeoutMs > 0)
                m_target.execute("SET LOCAL lock_timeout = " + std::to_string(m_config.lockTimeoutMs));
            for (const TStatement* st : unit) {
                current = trimmed(StatementBody(*st));
                checkGuards(*st);
                runStatement(*st, warnings);
            }
            current.clear();
            m_target.commit();
            return std::nullopt;
        } catch (const access::DbError& e) {
            return UnitFailure{e, current, {}};
        } catch (const HazardRefusal& refusal) {
            return UnitFailure{access::DbError("refused: the statement " + refusal.description +
                                               ", rows committed after the plan was made; nothing of its "
                                               "unit was kept (allowing data loss runs it)"),
                               current, refusal.description};
        }
    }

    /// Before a statement that could lose data: takes its table's lock, so that no other session
    /// can add rows any more, and counts again what it would lose. Rows that the plan did not see
    /// refuse the unit, as the plan would have been refused.
    void checkGuards(const TStatement& st) {
        const auto found = m_guards.find(&st);
        if (found == m_guards.end()) return;
        for (const DataHazard* guard : found->second) {
            watched("LOCK TABLE " + hazardTableText(*guard) + " IN ACCESS EXCLUSIVE MODE");
            DataHazard now = *guard;
            now.rows = countNow(now);
            if (now.rows > 0) throw HazardRefusal{describeHazard(now)};
        }
    }

    /// The count of @p hazard inside the unit; the plainer count when its condition fails.
    long long countNow(DataHazard& hazard) {
        m_target.execute("SAVEPOINT qav_hazard");
        long long rows = 0;
        try {
            rows = std::stoll(firstValue(m_target.execute(hazardCountSql(hazard, false))));
        } catch (const access::DbError&) {
            if (!m_target.connected()) throw;
            m_target.execute("ROLLBACK TO SAVEPOINT qav_hazard");
            rows = std::stoll(firstValue(m_target.execute(hazardCountSql(hazard, true))));
            hazard.exact = false;
        }
        m_target.execute("RELEASE SAVEPOINT qav_hazard");
        return rows;
    }

    /// @p text with each "relation N of database M" of a server message followed by the name
    /// of the relation, looked up on the target; the text as it is when that fails.
    std::string namedRelations(const std::string& text) {
        static const std::regex relation(R"(relation (\d+) of database (\d+))");
        std::string named;
        std::size_t done = 0;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), relation); it != std::sregex_iterator();
             ++it) {
            const std::smatch& m = *it;
            const auto end = static_cast<std::size_t>(m.position(0) + m.length(0));
            named += text.substr(done, end - done);
            done = end;
            try {
                const std::string name = firstValue(m_target.executeParams(
                    "select c.oid::regclass::text from pg_class c, pg_database d where c.oid = $1::oid "
                    "and d.oid = $2::oid and d.datname = current_database()",
                    {m[1].str(), m[2].str()}));
                if (!name.empty()) named += " (" + name + ")";
            } catch (const std::exception&) {
                // The message keeps its numbers.
            }
        }
        return named + text.substr(done);
    }

    void runStatement(const TStatement& st, std::vector<TNotValidConstraint>& warnings) {
        if (st.Operation == TDbOperation::odbValidate) {
            validate(st, warnings);
            return;
        }
        if (!mayAddNotValid(st)) {
            watched(StatementText(st));
            return;
        }
        // Existing rows that violate a new check or foreign key: the constraint is added NOT
        // VALID instead, so that new rows are checked and the old ones stay.
        if (!ranOverTheRows(st)) addNotValid(st, warnings);
    }

    /// Runs @p st, which adds or validates a check or foreign key, under a savepoint: false,
    /// with nothing of it left, when existing rows violate the constraint.
    bool ranOverTheRows(const TStatement& st) {
        m_target.execute("SAVEPOINT qav_constraint");
        try {
            watched(StatementText(st));
        } catch (const access::DbError& e) {
            if (e.sqlState() != kCheckViolation && e.sqlState() != kForeignKeyViolation) throw;
            m_target.execute("ROLLBACK TO SAVEPOINT qav_constraint");
            m_target.execute("RELEASE SAVEPOINT qav_constraint");
            return false;
        }
        m_target.execute("RELEASE SAVEPOINT qav_constraint");
        return true;
    }

    /// A VALIDATE that rows committed since the plan was made now fail: the constraint stays
    /// NOT VALID, new rows are still checked, and a warning counts the rows.
    void validate(const TStatement& st, std::vector<TNotValidConstraint>& warnings) {
        if (!ranOverTheRows(st)) {
            TNotValidConstraint w;
            w.table = structure::pgQuoteIdent(st.Shema) + "." + structure::pgQuoteIdent(st.OwnName);
            w.constraint = st.ObjName;
            w.statement = trimmed(StatementBody(st));
            w.stayed = true;
            counting(w, [this, &w] {
                if (const auto counted = countNotValidRows(m_target, w.table, w.constraint)) {
                    w.table = counted->table;
                    w.violatingRows = counted->rows;
                }
            });
            warnings.push_back(std::move(w));
        }
    }

    /// A new check or foreign key of a table, added valid: one that existing rows may violate.
    static bool mayAddNotValid(const TStatement& st) {
        const auto* ctr = dynamic_cast<const structure::TCtrData*>(st.Object);
        return st.Operation == TDbOperation::odbCreate && ctr && !ctr->NotValid &&
               (ctr->ctType() == structure::TConstraintType::ctCheck ||
                ctr->ctType() == structure::TConstraintType::ctFKey);
    }

    void addNotValid(const TStatement& st, std::vector<TNotValidConstraint>& warnings) {
        const std::string before = firstValue(m_target.execute(kNotValidBeforeSql));
        std::string body = trimmed(StatementBody(st));
        while (!body.empty() && (body.back() == ';' || isBlank(body.back())))
            body.pop_back();
        watched(body + " NOT VALID" + endOf(st));

        const access::PgResultPtr added = m_target.executeParams(kNewNotValidSql, {before});
        for (int i = 0; i < PQntuples(added.get()); ++i) {
            TNotValidConstraint w;
            w.table = PQgetvalue(added.get(), i, 0);
            w.constraint = PQgetvalue(added.get(), i, 1);
            w.statement = trimmed(StatementBody(st));
            const std::string count = PQgetvalue(added.get(), i, 2);
            counting(
                w, [this, &w, &count] { w.violatingRows = std::stoll(firstValue(m_target.execute(count))); });
            warnings.push_back(std::move(w));
        }
    }

    /// Runs @p count, which fills in the rows violating @p w, under a savepoint: a count that
    /// fails leaves them unknown and is logged, and the unit goes on.
    void counting(const TNotValidConstraint& w, const std::function<void()>& count) {
        m_target.execute("SAVEPOINT qav_count");
        try {
            count();
            m_target.execute("RELEASE SAVEPOINT qav_count");
        } catch (const std::exception& e) {
            m_target.execute("ROLLBACK TO SAVEPOINT qav_count");
            log("cannot count the rows violating " + w.constraint + ": " + e.what());
        }
    }

    /// Runs @p sql and, while it waits, notes from a second session which lock it waits for
    /// and who holds it.
    void watched(const std::string& sql) {
        const int lockMs = m_config.lockTimeoutMs;
        const int pollMs = lockMs > 0 ? std::clamp(lockMs / 4, 10, 250) : 250;
        m_target.executeWatched(sql, pollMs, [this] { lookAtWait(); });
    }

    void lookAtWait() {
        if (m_monitorBroken) return;
        try {
            if (!m_monitor) {
                m_monitor = std::make_unique<access::Connection>(m_target.settings());
                m_monitor->setConnectTimeout(m_config.connectTimeoutSeconds);
            }
            const access::PgResultPtr r =
                m_monitor->executeParams(kBlockersSql, {std::to_string(m_target.backendPid())});
            if (PQntuples(r.get()) == 0) return;
            m_wait = {};
            m_wait.lockedTable = PQgetvalue(r.get(), 0, 0);
            for (int i = 0; i < PQntuples(r.get()); ++i)
                m_wait.blockers.push_back({std::atoi(PQgetvalue(r.get(), i, 1)), PQgetvalue(r.get(), i, 2),
                                           PQgetvalue(r.get(), i, 3)});
        } catch (const std::exception& e) {
            m_monitorBroken = true;
            log(std::string("cannot look at the locks the upgrade waits for: ") + e.what());
        }
    }

    void report(const std::vector<const TStatement*>& unit, const UnitFailure& failure, bool lockTimeout) {
        TFailedUnit failed;
        for (const TStatement* st : unit)
            failed.statements.push_back(trimmed(StatementBody(*st)));
        failed.statement = failure.statement;
        failed.error = failure.error.what();
        failed.sqlState = failure.error.sqlState();
        failed.refusedHazard = failure.refusedHazard;
        if (failed.sqlState == kDeadlockDetected || failed.sqlState == kSerializationFailure)
            failed.error = namedRelations(failed.error) + "; " + retryReason(failed.sqlState) + ", tried " +
                           std::to_string(m_config.lockRetries + 1) + " times";
        if (lockTimeout) {
            failed.lockedTable = m_wait.lockedTable;
            failed.blockers = m_wait.blockers;
            failed.error +=
                "; waited for a lock on " +
                (failed.lockedTable.empty() ? std::string("an object") : "table " + failed.lockedTable) +
                " held by " + describeBlockers(failed) + ", tried " +
                std::to_string(m_config.lockRetries + 1) + " times";
        }
        ++m_result.failed;
        m_result.rolledBack += static_cast<int>(unit.size()) - 1;
        log("statement failed, " + std::to_string(unit.size()) + " statement(s) of its unit rolled back: " +
            failed.error + "\n" + (failed.statement.empty() ? std::string("(at commit)") : failed.statement));
        if (m_events.onUnitFailed) m_events.onUnitFailed(failed);
        m_result.failedUnits.push_back(std::move(failed));
    }

    /// After a failed unit: the session must be usable again and keep the schema the script
    /// switched to (the rollback undid a switch inside the unit; a new session has none).
    bool recover(bool unitSwitched) {
        const bool lost = !m_target.connected();
        try {
            m_target.ensureConnected();
        } catch (const std::exception& e) {
            m_result.error = std::string("the target was lost: ") + e.what();
            log(m_result.error);
            return false;
        }
        // A new session holds no lock: another upgrade may have started meanwhile.
        if (lost) {
            bool held = false;
            try {
                held = m_lock.Acquire();
            } catch (const std::exception& e) {
                m_result.error = std::string("the target was lost: ") + e.what();
            }
            if (!held) {
                if (m_result.error.empty()) m_result.error = m_lock.Refusal();
                m_result.busy = !m_lock.Refusal().empty();
                log(m_result.error);
                return false;
            }
        }
        if ((unitSwitched || lost) && !m_searchPath.empty()) {
            try {
                m_target.execute(m_searchPath);
            } catch (const std::exception& e) {
                log(std::string("cannot switch the schema again: ") + e.what());
            }
        }
        return true;
    }

    void rollbackQuietly() {
        if (!m_target.connected() || !m_target.inTransaction()) return;
        try {
            m_target.rollback();
        } catch (const std::exception& e) {
            log(std::string("rollback failed: ") + e.what());
            m_target.disconnect();
        }
    }

    void log(const std::string& text) const {
        if (m_events.onLog) m_events.onLog(text);
    }

    access::Connection& m_target;
    TTargetLock& m_lock;
    const TUpgradeConfig& m_config;
    const TUpgradeRunEvents& m_events;
    const Guards& m_guards;
    TUpgradeRunResult& m_result;
    std::unique_ptr<access::Connection> m_monitor;
    bool m_monitorBroken = false;
    TFailedUnit m_wait;       ///< lockedTable and blockers of the latest lock wait seen
    std::string m_searchPath; ///< the last schema switch of the script so far
};

} // namespace

TUpgradeRunResult RunUpgrade(access::Connection& target, const structure::TCustomSQLExec& exec,
                             const TUpgradeConfig& config, const TUpgradeRunEvents& events,
                             const std::vector<DataHazard>& guards) {
    TUpgradeRunResult result;
    try {
        if (!target.connected()) target.setConnectTimeout(config.connectTimeoutSeconds);
        target.ensureConnected();
        // A transaction left open by the caller would swallow the units.
        if (target.inTransaction()) target.commit();
    } catch (const std::exception& e) {
        result.error = e.what();
        return result;
    }
    // One upgrade of a database at a time; a caller that took the lock before its reading
    // holds it already, and keeps it after this run.
    TTargetLock lock(target);
    try {
        if (!lock.Acquire()) {
            result.busy = true;
            result.error = lock.Refusal();
            return result;
        }
    } catch (const std::exception& e) {
        result.error = e.what();
        return result;
    }
    result.started = true;

    Guards guarded;
    for (const DataHazard& guard : guards)
        if (guard.statement >= 0 && guard.statement < exec.StatementsCount())
            guarded[exec.Statements(guard.statement)].push_back(&guard);

    const std::vector<const TStatement*> statements = RunnableStatements(exec);
    const std::vector<TUnitRange> units = GroupUnits(statements);
    result.unitsTotal = static_cast<int>(units.size());
    UnitRunner runner(target, lock, config, events, guarded, result);
    for (const TUnitRange& range : units) {
        const std::vector<const TStatement*> unit(
            statements.begin() + static_cast<std::ptrdiff_t>(range.begin),
            statements.begin() + static_cast<std::ptrdiff_t>(range.end));
        if (!runner.run(unit)) {
            result.notRun = static_cast<int>(statements.size() - range.end);
            break;
        }
    }
    return result;
}

TUpgradeRunResult RunUpgrade(access::Connection& target, const TUpgradePlan& plan,
                             const TUpgradeRunEvents& events) {
    // The plan's hazards were counted before the run; a plan that may not lose data has its
    // data-losing statements counted again as they run.
    const std::vector<DataHazard> guards =
        plan.Config().allowDataLoss ? std::vector<DataHazard>{} : possibleDataHazards(plan);
    return RunUpgrade(target, plan.SQLExec(), plan.Config(), events, guards);
}

} // namespace qav::upgrade

#include "bench/measure.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "access/script_runner.h"
#include "compare/comparer.h"
#include "extract/dbc_pq_connection.h"
#include "extract/pg_extract.h"
#include "script/sql_exec.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/kinds/tbl_data.h"
#include "structure/options.h"

namespace qav::bench {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

/// A "Vm...:" line of /proc/self/status in megabytes; 0 when absent.
double statusMb(const char* field) {
    std::ifstream in("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) / 1024.0;
    return 0;
}

/// Starts a new high-water mark at the current resident size (Linux 4.0 and later).
bool resetPeakRss() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

/// The structure of one database, read as the upgrade step reads it.
struct Reading {
    access::Connection session;
    extract::TDBCConnectionPq cnn;
    structure::TDBStructure st;
    extract::TPGDBExtract x;
    std::vector<std::string> errors;
    std::vector<std::pair<std::string, Clock::time_point>> logLines;

    Reading(access::ConnectSettings settings, const std::string& database) {
        settings.database = database;
        session.setSettings(std::move(settings));
        cnn.SetDatabase(&session);
        st.PGSQLServerOptions()->SetSQLServerVersion(structure::TPGSQLServerVersionType::st_PostgreSQL_14x);
        x.SetDBCConnection(&cnn);
        x.SetDBStructure(&st);
        x.SetExtractObjects(compare::InstallerCompareObjects());
        x.SetShowFullLog(false);
        x.OnErrorMessage = [this](const void*, const std::string& t) { errors.push_back(t); };
        x.OnLogNextLine = [this](const void*, const std::string& t) {
            logLines.emplace_back(t, Clock::now());
        };
    }

    void extract(const char* role) {
        if (!x.ExtractDatabase())
            throw std::runtime_error(std::string("reading the ") + role + " failed: " +
                                     (errors.empty() ? std::string("no message") : errors.front()));
    }
};

/// Compares the two structures into @p exec; comparer errors throw.
void compare(Reading& master, Reading& target, script::TPGSQLExec& exec) {
    compare::TDBComparer comparer;
    std::vector<std::string> errors;
    comparer.OnErrorMessage = [&errors](const void*, const std::string& t) { errors.push_back(t); };
    comparer.SetCompareObjects(compare::InstallerCompareObjects());
    comparer.SetSQLExec(&exec);
    comparer.SetDBStructureMaster(&master.st);
    comparer.SetDBStructureTarget(&target.st);
    comparer.CompareDatabases();
    if (!errors.empty()) throw std::runtime_error("comparison: " + errors.front());
}

/// Durations between the reader's log lines, the last one until @p end.
void recordSteps(const std::vector<std::pair<std::string, Clock::time_point>>& lines, Clock::time_point end,
                 RoundResult& r) {
    const int count = static_cast<int>(std::min<std::size_t>(lines.size(), std::size(r.steps)));
    for (int i = 0; i < count; ++i) {
        const auto next = static_cast<std::size_t>(i) + 1 < lines.size()
                              ? lines[static_cast<std::size_t>(i) + 1].second
                              : end;
        RoundResult::Step& step = r.steps[i];
        std::snprintf(step.name, sizeof step.name, "%s", lines[static_cast<std::size_t>(i)].first.c_str());
        step.seconds =
            std::chrono::duration<double>(next - lines[static_cast<std::size_t>(i)].second).count();
    }
    r.stepCount = count;
}

int countStatements(const script::TPGSQLExec& exec) {
    int n = 0;
    for (int i = 0; i < exec.StatementsCount(); ++i)
        if (exec.Statements(i)->Typ != structure::TStatType::stComment) ++n;
    return n;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

/// Runs the script on a copy of the target as the upgrade step does (each statement committed
/// on its own, failures skipped), then compares again; fills the two verification figures.
void verifyScript(const access::ConnectSettings& server, const std::string& masterDb,
                  const std::string& targetDb, const std::string& script, RoundResult& r) {
    access::ConnectSettings settings = server;
    settings.database = targetDb;
    access::Connection session(settings);
    session.connect();
    access::ScriptRunner runner(session);
    runner.setAutoCommit(true);
    int shown = 0;
    runner.setOnError([&shown](const access::DbError& e, const std::string& statement) {
        if (shown++ < 5) std::fprintf(stderr, "qav-bench: %s\n  in: %s\n", e.what(), statement.c_str());
        return access::TErrorAction::eaContinue;
    });
    r.applyFailed = runner.execute(script).failed;
    session.disconnect();

    Reading master(server, masterDb);
    Reading target(server, targetDb);
    master.extract("master");
    target.extract("target");
    script::TPGSQLExec exec;
    compare(master, target, exec);
    r.statementsAfterApply = countStatements(exec);
    for (int i = 0, shownLeft = 0; i < exec.StatementsCount() && shownLeft < 5; ++i) {
        const structure::TStatement* st = exec.Statements(i);
        if (st->Typ == structure::TStatType::stComment) continue;
        ++shownLeft;
        std::string text;
        for (const std::string& line : st->Text)
            text += line + "\n";
        std::fprintf(stderr, "qav-bench: left after the script:\n%s", text.c_str());
    }
}

} // namespace

RoundResult measureRound(const access::ConnectSettings& server, const std::string& master,
                         const std::string& target, const std::string& targetCopy) {
    RoundResult r;
    try {
        malloc_trim(0);
        const bool peakReset = resetPeakRss();
        r.baseRssMb = statusMb("VmRSS");

        // Both readings stay alive through the comparison, as in the upgrade step.
        Reading m(server, master);
        Reading t(server, target);
        const double cpu0 = cpuSeconds();
        auto start = Clock::now();
        m.extract("master");
        r.extractMasterSeconds = secondsSince(start);
        recordSteps(m.logLines, Clock::now(), r);
        start = Clock::now();
        t.extract("target");
        r.extractTargetSeconds = secondsSince(start);
        r.extractCpuSeconds = cpuSeconds() - cpu0;

        script::TPGSQLExec exec;
        start = Clock::now();
        compare(m, t, exec);
        r.compareSeconds = secondsSince(start);
        std::vector<std::string> lines;
        start = Clock::now();
        exec.GetScript(lines, true);
        r.scriptSeconds = secondsSince(start);
        r.peakRssMb = peakReset ? statusMb("VmHWM") : 0;

        structure::TCustomObjs& objs = *m.st.Objs();
        r.masterTables = objs.Tbl.Count();
        for (const auto& entry : objs.Tbl)
            r.masterColumns += static_cast<const structure::TTblData*>(entry.Obj.get())->Flds.Count();
        r.masterIndexes = objs.Idx.Count();
        r.masterConstraints = objs.Ctr.Count();
        r.masterViews = objs.Viw.Count();
        r.statements = countStatements(exec);
        r.scriptLines = static_cast<int>(lines.size());

        if (!targetCopy.empty()) verifyScript(server, master, targetCopy, joinLines(lines), r);
        r.ok = true;
    } catch (const std::exception& e) {
        std::snprintf(r.error, sizeof r.error, "%s", e.what());
    }
    return r;
}

} // namespace qav::bench

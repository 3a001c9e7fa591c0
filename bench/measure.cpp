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
#include <thread>
#include <vector>

#include "access/connection.h"
#include "script/sql_exec.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/kinds/tbl_data.h"
#include "structure/options.h"
#include "upgrade/upgrade_plan.h"
#include "upgrade/upgrade_runner.h"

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

/// A log line of a reader, when it came and from which thread.
struct LogLine {
    std::string text;
    Clock::time_point at;
    std::thread::id thread;
};

/// One upgrade as the installer runs it: the shared configuration and plan, both sessions, and
/// the readers' log lines with their times (the steps of a reading).
struct Upgrade {
    access::Connection master;
    access::Connection target;
    upgrade::TUpgradePlan plan;
    std::vector<std::string> compareErrors;
    std::vector<LogLine> logLines; ///< the plan calls onReadStep one at a time

    Upgrade(const access::ConnectSettings& server, const std::string& masterDb, const std::string& targetDb)
        : master(withDatabase(server, masterDb)), target(withDatabase(server, targetDb)) {
        plan.Events.onCompareMessage = [this](const std::string& t) { compareErrors.push_back(t); };
        plan.Events.onReadStep = [this](const std::string& t) {
            logLines.push_back({t, Clock::now(), std::this_thread::get_id()});
        };
    }

    static access::ConnectSettings withDatabase(access::ConnectSettings settings,
                                                const std::string& database) {
        settings.database = database;
        return settings;
    }

    /// Both readings at once, as the upgrade runs them.
    void extract() {
        if (!plan.Extract(master, target)) throw std::runtime_error(plan.ErrorText());
    }
    /// Compares and filters; comparer errors throw.
    void compare() {
        plan.Compare();
        plan.Filter();
        if (!compareErrors.empty()) throw std::runtime_error("comparison: " + compareErrors.front());
    }
};

/// Durations between the master reader's log lines (the plan reads the master on a thread of
/// its own, the target on the caller's), the last one until that reading ended.
void recordSteps(const std::vector<LogLine>& all, Clock::time_point end, RoundResult& r) {
    std::vector<const LogLine*> lines;
    for (const LogLine& l : all)
        if (l.thread != std::this_thread::get_id()) lines.push_back(&l);
    const int count = static_cast<int>(std::min<std::size_t>(lines.size(), std::size(r.steps)));
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const auto next = at + 1 < lines.size() ? lines[at + 1]->at : end;
        RoundResult::Step& step = r.steps[i];
        std::snprintf(step.name, sizeof step.name, "%s", lines[at]->text.c_str());
        step.seconds = std::chrono::duration<double>(next - lines[at]->at).count();
    }
    r.stepCount = count;
}

int tableColumns(const structure::TCustomObjs& objs) {
    int n = 0;
    for (const auto& entry : objs.Tbl)
        n += static_cast<const structure::TTblData*>(entry.Obj.get())->Flds.Count();
    return n;
}

int countStatements(const script::TPGSQLExec& exec) {
    int n = 0;
    for (int i = 0; i < exec.StatementsCount(); ++i)
        if (exec.Statements(i)->Typ != structure::TStatType::stComment && !exec.Statements(i)->Disabled) ++n;
    return n;
}

/// Runs the plan on a copy of the target as the upgrade does (unit by unit, failed units rolled
/// back and skipped), then compares again; fills the two verification figures.
void verifyScript(const access::ConnectSettings& server, const std::string& masterDb,
                  const std::string& targetDb, const upgrade::TUpgradePlan& plan, RoundResult& r) {
    access::ConnectSettings settings = server;
    settings.database = targetDb;
    access::Connection session(settings);
    int shown = 0;
    upgrade::TUpgradeRunEvents events;
    events.onUnitFailed = [&shown](const upgrade::TFailedUnit& unit) {
        if (shown++ < 5)
            std::fprintf(stderr, "qav-bench: %s\n  in: %s\n", unit.error.c_str(), unit.statement.c_str());
    };
    const upgrade::TUpgradeRunResult run = upgrade::RunUpgrade(session, plan, events);
    if (!run.started) throw std::runtime_error("cannot reach the copy of the target: " + run.error);
    r.applyFailed = run.failed;
    session.disconnect();

    Upgrade again(server, masterDb, targetDb);
    again.extract();
    again.compare();
    const script::TPGSQLExec& exec = again.plan.SQLExec();
    r.statementsAfterApply = countStatements(exec);
    for (int i = 0, shownLeft = 0; i < exec.StatementsCount() && shownLeft < 5; ++i) {
        const structure::TStatement* st = exec.Statements(i);
        if (st->Typ == structure::TStatType::stComment || st->Disabled) continue;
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
        Upgrade u(server, master, target);
        const double cpu0 = cpuSeconds();
        auto start = Clock::now();
        u.extract();
        r.readSeconds = secondsSince(start);
        r.extractCpuSeconds = cpuSeconds() - cpu0;
        // Each reading's last line ("Linking dependencies...") runs until its structure is done;
        // the master's is taken to end with both.
        recordSteps(u.logLines, Clock::now(), r);

        start = Clock::now();
        u.compare();
        r.compareSeconds = secondsSince(start);
        start = Clock::now();
        const std::vector<std::string> lines = u.plan.ScriptLines();
        r.scriptSeconds = secondsSince(start);
        r.peakRssMb = peakReset ? statusMb("VmHWM") : 0;
        const script::TPGSQLExec& exec = u.plan.SQLExec();

        structure::TCustomObjs& objs = *u.plan.Master().Objs();
        r.masterTables = objs.Tbl.Count();
        r.masterColumns = tableColumns(objs);
        r.targetColumns = tableColumns(*u.plan.Target().Objs());
        r.masterIndexes = objs.Idx.Count();
        r.masterConstraints = objs.Ctr.Count();
        r.masterViews = objs.Viw.Count();
        r.statements = countStatements(exec);
        r.scriptLines = static_cast<int>(lines.size());

        if (!targetCopy.empty()) verifyScript(server, master, targetCopy, u.plan, r);
        r.ok = true;
    } catch (const std::exception& e) {
        std::snprintf(r.error, sizeof r.error, "%s", e.what());
    }
    return r;
}

} // namespace qav::bench

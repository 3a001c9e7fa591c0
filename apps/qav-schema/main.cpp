// qav-schema: the structure library from the command line.
//   qav-schema extract --db CONNINFO [--kinds installer|all] [--format text|json]
//   qav-schema diff --master CONNINFO --target CONNINFO [--kinds installer|all] [-o FILE] [timeouts]
//   qav-schema upgrade --master CONNINFO --target CONNINFO [--kinds installer|all] [--script-out FILE]
//                      [--allow-data-loss] [timeouts]
// CONNINFO is a libpq connection string or URI; the password comes from PGPASSWORD or the
// password file, as with psql. Messages go to stderr only. diff and upgrade read, compare,
// filter and run through the installer's own upgrade configuration; --kinds all compares every
// kind instead of the installer's. Exit 0 on success, 2 on any failure; upgrade exits 1 when
// some statements failed and the others ran, and 3 when it refused a plan that would lose data.

#include <algorithm>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "access/connection.h"
#include "access/db_error.h"
#include "apps/command_line/command_line.h"
#include "apps/qav-schema/schema_output.h"
#include "compare/comparer.h"
#include "upgrade/upgrade_runner.h"
#include "structure/db_structure.h"
#include "upgrade/hazards.h"
#include "upgrade/upgrade_lock.h"
#include "upgrade/upgrade_plan.h"
#include "structure/options.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitFailure = 2;
constexpr int kExitDataLoss = 3;

using Args = std::span<const std::string>;

struct Subcommand {
    const char* name;
    const char* synopsis;
    const char* help;
    int (*run)(Args args);
};

int runExtract(Args args);
int runDiff(Args args);
int runUpgrade(Args args);

// Keep in step with the README's description of the tool.
constexpr const char* kKindsHelp = R"(
  --kinds installer|all      the kinds compared: the installer's (default), or all of them, with
                             functions, procedures, triggers, rules, row security, policies,
                             privileges and comments
)";

constexpr const char* kTimeoutHelp = R"(
  --connect-timeout SECONDS  give up a connection attempt after SECONDS (default 15; 0: no limit)
  --lock-timeout MS          a statement (or a catalog read) waits at most MS milliseconds for a
                             lock held by another session (default 5000; 0: no limit)
  --lock-retries N           a unit that timed out on a lock is tried N more times (default 3),
                             --lock-retry-pause MS apart (default 2000); then it fails, naming
                             the table and the sessions that hold it, and the others go on
)";

const Subcommand kSubcommands[] = {
    {"extract", "extract --db CONNINFO [--kinds installer|all] [--format text|json]",
     "Prints the structure of one database as the upgrade reads it.\n", &runExtract},
    {"diff", "diff --master CONNINFO --target CONNINFO [--kinds installer|all] [-o FILE] [timeouts]",
     "Writes the script that would bring the target to the master's structure, as the upgrade\n"
     "would run it (left-out objects filtered). Each statement that can lose data is preceded by\n"
     "a comment line naming the hazard (a dropped table or column that holds rows, a type change\n"
     "that can round, truncate or fail). Nothing is changed.\n",
     &runDiff},
    {"upgrade",
     "upgrade --master CONNINFO --target CONNINFO [--kinds installer|all] [--script-out FILE] "
     "[--allow-data-loss] [timeouts]",
     "Brings the target to the master's structure, keeping its data: saves the script (default\n"
     "khac.sql, replaced through a new file, never written through a link), then runs it.\n"
     "Statements that drop and re-create one object run as one unit in one transaction: a unit\n"
     "that fails is rolled back whole and the others go on. A plan that would lose data (see\n"
     "diff) is refused with exit 3 and nothing run, unless --allow-data-loss is given (a column\n"
     "type change the server has no conversion for is then left out and reported); so is,\n"
     "at run time, a unit whose data-losing statement finds rows written since the plan.\n"
     "A unit ended by a deadlock is tried again like a lock timeout. Exit 1: some units failed,\n"
     "or the target was lost and the run stopped (the counts say what never ran).\n",
     &runUpgrade},
};

int usage() {
    std::cerr << "usage:";
    for (const auto& sub : kSubcommands)
        std::cerr << "\n  qav-schema " << sub.synopsis;
    std::cerr << "\n  qav-schema COMMAND --help\n";
    return kExitFailure;
}

bool wantsHelp(Args args) {
    return std::any_of(args.begin(), args.end(),
                       [](const std::string& a) { return a == "--help" || a == "-h"; });
}

int help(const Subcommand& sub) {
    std::cout << "usage: qav-schema " << sub.synopsis << "\n\n" << sub.help;
    std::cout << "\nkinds:" << kKindsHelp;
    if (std::string_view(sub.name) != "extract") std::cout << "\ntimeouts:" << kTimeoutHelp;
    std::cout
        << "\nexit: 0 done, 1 some statements failed (upgrade), 2 failure, 3 data loss refused (upgrade)\n";
    return std::cout ? kExitOk : kExitFailure;
}

/// A message on one line: line breaks and runs of blanks made one blank, ends trimmed.
std::string oneLine(const std::string& text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\t' || c == ' ') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

using qav::apps::OptionSpec;
using qav::apps::OptionValues;

/// The options of a command from its arguments; a bad command line is reported on stderr.
std::optional<OptionValues> readOptions(Args args, std::span<const OptionSpec> known) {
    std::string error;
    auto values = qav::apps::ParseOptions(args, known, error);
    if (!values) std::cerr << "qav-schema: " << error << '\n';
    return values;
}

/// The value of an option, or @p fallback when it was not given.
std::string valueOr(const OptionValues& values, std::string_view name, std::string fallback) {
    const auto found = values.find(name);
    return found != values.end() ? found->second : fallback;
}

constexpr OptionSpec kTimeoutOptions[] = {{.name = "--connect-timeout"},
                                          {.name = "--lock-timeout"},
                                          {.name = "--lock-retries"},
                                          {.name = "--lock-retry-pause"}};

std::vector<OptionSpec> withTimeouts(std::vector<OptionSpec> options) {
    options.insert(options.end(), std::begin(kTimeoutOptions), std::end(kTimeoutOptions));
    return options;
}

/// Whether --kinds chose every kind (all) rather than the installer's (installer, the default);
/// nothing for another value.
std::optional<bool> allKindsChosen(const OptionValues& values) {
    const std::string kinds = valueOr(values, "--kinds", "installer");
    if (kinds != "installer" && kinds != "all") return std::nullopt;
    return kinds == "all";
}

struct ExtractOptions {
    std::string conninfo;
    bool allKinds = false;
    bool json = false;
};

/// The options of extract; false on anything else.
bool parseExtractArgs(Args args, ExtractOptions& options) {
    static constexpr OptionSpec kOptions[] = {
        {.name = "--db", .required = true}, {.name = "--kinds"}, {.name = "--format"}};
    const auto values = readOptions(args, kOptions);
    if (!values) return false;
    const std::optional<bool> allKinds = allKindsChosen(*values);
    const std::string format = valueOr(*values, "--format", "text");
    if (!allKinds || (format != "text" && format != "json")) return false;
    options.conninfo = values->at("--db");
    options.allKinds = *allKinds;
    options.json = format == "json";
    return true;
}

/// An object that lives until the process ends and is never freed. The program ends right
/// after its command, and freeing a structure of a few hundred thousand objects one by one
/// would only cost time: the system takes the memory back at exit. The pointer is kept in a
/// static, so leak checkers see the object as still reachable.
template <class T, class... A> T& keptUntilExit(A&&... args) {
    static T* kept = nullptr;
    kept = new T(std::forward<A>(args)...);
    return *kept;
}

int runExtract(Args args) {
    using namespace qav;
    ExtractOptions options;
    if (!parseExtractArgs(args, options)) return usage();

    // A wrong password, an unreachable server or a missing database: one line, before any
    // extraction starts.
    access::Connection session(options.conninfo);
    try {
        session.connect();
    } catch (const std::exception& e) {
        std::cerr << "qav-schema: cannot connect: " << oneLine(e.what()) << '\n';
        return kExitFailure;
    }

    upgrade::TUpgradeConfig config = upgrade::TUpgradeConfig::Installer();
    if (options.allKinds) config.kinds = structure::TCmpObjSetType::all();
    auto& dbStructure = keptUntilExit<structure::TDBStructure>();
    std::vector<std::string> messages;
    const bool ok = upgrade::ReadStructure(session, dbStructure, config, {}, messages);
    for (auto& m : messages)
        m = oneLine(m);
    for (const auto& m : messages)
        std::cerr << "qav-schema: " << m << '\n';
    if (!ok) {
        if (messages.empty()) std::cerr << "qav-schema: the extraction failed\n";
        return kExitFailure;
    }

    // Printed only once complete, so that a failure never leaves half a structure on stdout.
    std::ostringstream out;
    if (options.json)
        schema::writeStructureJson(out, *dbStructure.Objs());
    else
        schema::writeStructureText(out, *dbStructure.Objs());
    std::cout << out.str() << std::flush;
    return std::cout ? kExitOk : kExitFailure;
}

/// The installer's upgrade configuration with the kinds and timeouts given on the command line;
/// false when the kinds are neither installer nor all, or a timeout is not a number in range.
bool upgradeConfig(const OptionValues& options, qav::upgrade::TUpgradeConfig& config) {
    config = qav::upgrade::TUpgradeConfig::Installer();
    const std::optional<bool> allKinds = allKindsChosen(options);
    if (!allKinds) return false;
    if (*allKinds) config.kinds = qav::structure::TCmpObjSetType::all();
    const struct {
        const char* name;
        int* field;
        int high;
    } numbers[] = {{"--connect-timeout", &config.connectTimeoutSeconds, 3600},
                   {"--lock-timeout", &config.lockTimeoutMs, 3600000},
                   {"--lock-retries", &config.lockRetries, 100},
                   {"--lock-retry-pause", &config.lockRetryPauseMs, 3600000}};
    for (const auto& n : numbers) {
        const auto found = options.find(n.name);
        if (found == options.end()) continue;
        const auto number = qav::apps::ParseWholeNumber(found->second, 0, n.high);
        if (!number) return false;
        *n.field = *number;
    }
    config.allowDataLoss = options.count("--allow-data-loss") > 0;
    return true;
}

/// Left-out objects and statements, and reading errors, reported on stderr.
void reportNotes(qav::upgrade::TUpgradePlan& plan) {
    plan.Events.onLog = [](const std::string& text) { std::cerr << "qav-schema: " << oneLine(text) << '\n'; };
}

/// Reads both structures; on failure says why on stderr and returns false.
bool extractBoth(qav::upgrade::TUpgradePlan& plan, qav::access::Connection& master,
                 qav::access::Connection& target) {
    if (plan.Extract(master, target)) return true;
    std::istringstream lines(plan.ErrorText());
    for (std::string line; std::getline(lines, line);)
        std::cerr << "qav-schema: " << oneLine(line) << '\n';
    std::cerr << "qav-schema: nothing compared\n";
    return false;
}

/// Comparer messages are reported; they do not stop the run (the installer logs them too).
void reportCompareMessages(const qav::upgrade::TUpgradePlan& plan) {
    for (const auto& m : plan.CompareMessages())
        std::cerr << "qav-schema: comparer: " << oneLine(m) << '\n';
}

int runDiff(Args args) {
    using namespace qav;
    const auto options = readOptions(args, withTimeouts({{.name = "--master", .required = true},
                                                         {.name = "--target", .required = true},
                                                         {.name = "--kinds"},
                                                         {.name = "-o"}}));
    upgrade::TUpgradeConfig config;
    if (!options || !upgradeConfig(*options, config)) return usage();

    access::Connection master(options->at("--master"));
    access::Connection target(options->at("--target"));
    auto& plan = keptUntilExit<upgrade::TUpgradePlan>(config);
    reportNotes(plan);
    if (!extractBoth(plan, master, target)) return kExitFailure;
    plan.Compare();
    reportCompareMessages(plan);
    plan.Filter();

    std::ostringstream text;
    for (const auto& line : upgrade::annotatedScriptLines(plan, upgrade::findDataHazards(plan, target)))
        text << line << '\n';
    if (const auto file = options->find("-o"); file != options->end()) {
        try {
            upgrade::SaveTextFile(file->second, text.str());
        } catch (const std::exception& e) {
            std::cerr << "qav-schema: " << oneLine(e.what()) << '\n';
            return kExitFailure;
        }
        return kExitOk;
    }
    std::cout << text.str() << std::flush;
    return std::cout ? kExitOk : kExitFailure;
}

int runUpgrade(Args args) {
    using namespace qav;
    const auto options = readOptions(args, withTimeouts({{.name = "--master", .required = true},
                                                         {.name = "--target", .required = true},
                                                         {.name = "--kinds"},
                                                         {.name = "--script-out"},
                                                         {.name = "--allow-data-loss", .flag = true}}));
    upgrade::TUpgradeConfig config;
    if (!options || !upgradeConfig(*options, config)) return usage();
    const std::string scriptPath = valueOr(*options, "--script-out", "khac.sql");

    access::Connection master(options->at("--master"));
    access::Connection target(options->at("--target"));
    // The plan is made and run under the target's upgrade lock: a plan read while another
    // upgrade changes the target would be out of date before it runs.
    upgrade::TTargetLock lock(target);
    target.setConnectTimeout(config.connectTimeoutSeconds);
    target.setLockTimeout(config.lockTimeoutMs);
    try {
        if (!lock.Acquire()) {
            std::cerr << "qav-schema: " << oneLine(lock.Refusal()) << "; nothing run\n";
            return kExitFailure;
        }
    } catch (const std::exception& e) {
        // A target that cannot be reached is reported by the reading, as for diff.
        if (target.connected()) {
            std::cerr << "qav-schema: target: " << oneLine(e.what()) << "; nothing run\n";
            return kExitFailure;
        }
    }
    auto& plan = keptUntilExit<upgrade::TUpgradePlan>(config);
    reportNotes(plan);
    if (!extractBoth(plan, master, target)) return kExitFailure;
    master.disconnect();
    plan.Compare();
    reportCompareMessages(plan);
    plan.Filter();
    const std::vector<upgrade::DataHazard> hazards = upgrade::findDataHazards(plan, target);
    for (const auto& h : hazards)
        std::cerr << "qav-schema: hazard: " << h.description << '\n';
    if (!hazards.empty() && !config.allowDataLoss) {
        std::cerr << "qav-schema: the upgrade would lose data; nothing run (--allow-data-loss runs it"
                  << (std::any_of(hazards.begin(), hazards.end(),
                                  [](const upgrade::DataHazard& h) {
                                      return h.kind == upgrade::HazardKind::NoConversion;
                                  })
                          ? ", leaving out the type changes the server cannot convert"
                          : "")
                  << ")\n";
        return kExitDataLoss;
    }
    if (const int leftOut = upgrade::leaveOutUnconvertible(plan, hazards); leftOut > 0)
        std::cerr << "qav-schema: " << leftOut
                  << " column type change(s) left out: the server cannot convert them (see the hazards)\n";
    const std::vector<std::string> lines = plan.ScriptLines();
    try {
        upgrade::SaveScriptLines(scriptPath, lines);
    } catch (const std::exception& e) {
        std::cerr << "qav-schema: " << oneLine(e.what()) << "; nothing run\n";
        return kExitFailure;
    }

    const upgrade::TUpgradeRunResult run = upgrade::RunUpgrade(
        target, plan,
        {.onLog = {},
         .onUnitFailed =
             [](const upgrade::TFailedUnit& unit) {
                 std::cerr << "qav-schema: " << (unit.refusedHazard.empty() ? "statement failed: " : "")
                           << oneLine(unit.error) << '\n'
                           << unit.statement << '\n';
             },
         .onWarning =
             [](const upgrade::TNotValidConstraint& w) {
                 std::cerr << "qav-schema: warning: " << w.constraint << " on " << w.table
                           << (w.stayed ? " stays NOT VALID, " : " added NOT VALID, ") << w.violatingRows
                           << " existing rows violate it\n";
             }});
    if (!run.started) {
        std::cerr << "qav-schema: " << (run.busy ? "" : "cannot connect to the target: ")
                  << oneLine(run.error) << "; nothing run\n";
        return kExitFailure;
    }
    if (!run.error.empty()) std::cerr << "qav-schema: " << oneLine(run.error) << '\n';
    const auto refused =
        std::count_if(run.failedUnits.begin(), run.failedUnits.end(),
                      [](const upgrade::TFailedUnit& u) { return !u.refusedHazard.empty(); });
    const int total = run.failed + run.rolledBack + run.executed + run.notRun;
    if (run.connectionLost) {
        std::cerr << "qav-schema: " << run.unitsApplied << " of " << run.unitsTotal << " units applied ("
                  << run.executed << " of " << total << " statements), " << run.rolledBack
                  << " statements rolled back, " << run.notRun
                  << " never ran; running the upgrade again completes it\n";
    } else if (run.failed > 0) {
        std::cerr << "qav-schema: " << run.failed << " of " << total << " statements failed and were skipped";
        if (run.rolledBack > 0) std::cerr << ", " << run.rolledBack << " rolled back with them";
        if (run.notRun > 0) std::cerr << ", " << run.notRun << " never ran";
        std::cerr << '\n';
    }
    if (refused > 0) {
        std::cerr << "qav-schema: " << refused
                  << " unit(s) refused: they would lose rows committed while the upgrade ran; the rest "
                     "ran (a new diff shows them as hazards)\n";
        return kExitDataLoss;
    }
    return run.failed > 0 || run.connectionLost ? kExitSomeFailed : kExitOk;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    for (const auto& sub : kSubcommands)
        if (args[0] == sub.name) {
            if (wantsHelp(Args(args).subspan(1))) return help(sub);
            try {
                return sub.run(Args(args).subspan(1));
            } catch (const std::exception& e) {
                std::cerr << "qav-schema: " << oneLine(e.what()) << '\n';
                return kExitFailure;
            }
        }
    return usage();
}

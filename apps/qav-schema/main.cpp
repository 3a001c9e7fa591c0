// qav-schema: the structure library from the command line.
//   qav-schema extract --db CONNINFO [--kinds installer|all] [--format text|json]
//   qav-schema diff --master CONNINFO --target CONNINFO [-o FILE]
//   qav-schema upgrade --master CONNINFO --target CONNINFO [--script-out FILE]
// CONNINFO is a libpq connection string or URI; the password comes from PGPASSWORD or the
// password file, as with psql. Messages go to stderr only. Exit 0 on success, 2 on any failure;
// upgrade exits 1 when some statements failed and the others ran.

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "access/connection.h"
#include "access/db_error.h"
#include "apps/qav-schema/schema_output.h"
#include "compare/comparer.h"
#include "upgrade/upgrade_plan.h"
#include "upgrade/upgrade_runner.h"
#include "structure/db_structure.h"
#include "structure/options.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitFailure = 2;

using Args = std::span<const std::string>;

struct Subcommand {
    const char* name;
    const char* synopsis;
    int (*run)(Args args);
};

int runExtract(Args args);
int runDiff(Args args);
int runUpgrade(Args args);

const Subcommand kSubcommands[] = {
    {"extract", "extract --db CONNINFO [--kinds installer|all] [--format text|json]", &runExtract},
    {"diff", "diff --master CONNINFO --target CONNINFO [-o FILE]", &runDiff},
    {"upgrade", "upgrade --master CONNINFO --target CONNINFO [--script-out FILE]", &runUpgrade},
};

int usage() {
    std::cerr << "usage:";
    for (const auto& sub : kSubcommands)
        std::cerr << "\n  qav-schema " << sub.synopsis;
    std::cerr << '\n';
    return kExitFailure;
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

struct ExtractOptions {
    std::string conninfo;
    bool allKinds = false;
    bool json = false;
};

/// Reads "--name value" and "--name=value" options; false on anything else.
bool parseExtractArgs(Args args, ExtractOptions& options) {
    bool haveDb = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return false;
        }
        if (name == "--db") {
            options.conninfo = value;
            haveDb = true;
        } else if (name == "--kinds" && (value == "installer" || value == "all")) {
            options.allKinds = value == "all";
        } else if (name == "--format" && (value == "text" || value == "json")) {
            options.json = value == "json";
        } else {
            return false;
        }
    }
    return haveDb;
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
    structure::TDBStructure dbStructure;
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

/// Reads "--name value", "--name=value" and "-o value" for the names in @p known (each at most
/// once) into @p values; false on anything else or when a name of @p required is missing.
bool parseOptions(Args args, const std::vector<std::string>& known, const std::vector<std::string>& required,
                  std::map<std::string, std::string>& values) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return false;
        }
        if (std::find(known.begin(), known.end(), name) == known.end()) return false;
        if (!values.emplace(name, value).second) return false;
    }
    for (const auto& name : required)
        if (!values.count(name)) return false;
    return true;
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
    std::map<std::string, std::string> options;
    if (!parseOptions(args, {"--master", "--target", "-o"}, {"--master", "--target"}, options))
        return usage();

    access::Connection master(options["--master"]);
    access::Connection target(options["--target"]);
    upgrade::TUpgradePlan plan;
    if (!extractBoth(plan, master, target)) return kExitFailure;
    plan.Compare();
    reportCompareMessages(plan);

    std::ostringstream text;
    for (const auto& line : plan.ScriptLines())
        text << line << '\n';
    if (const auto file = options.find("-o"); file != options.end()) {
        std::ofstream out(file->second, std::ios::binary | std::ios::trunc);
        out << text.str();
        out.close();
        if (!out) {
            std::cerr << "qav-schema: cannot write " << file->second << '\n';
            return kExitFailure;
        }
        return kExitOk;
    }
    std::cout << text.str() << std::flush;
    return std::cout ? kExitOk : kExitFailure;
}

int runUpgrade(Args args) {
    using namespace qav;
    std::map<std::string, std::string> options;
    if (!parseOptions(args, {"--master", "--target", "--script-out"}, {"--master", "--target"}, options))
        return usage();
    const std::string scriptPath = options.count("--script-out") ? options["--script-out"] : "khac.sql";

    access::Connection master(options["--master"]);
    access::Connection target(options["--target"]);
    upgrade::TUpgradePlan plan;
    if (!extractBoth(plan, master, target)) return kExitFailure;
    master.disconnect();
    plan.Compare();
    reportCompareMessages(plan);
    plan.Filter();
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
                 std::cerr << "qav-schema: statement failed: " << oneLine(unit.error) << '\n'
                           << unit.statement << '\n';
             },
         .onWarning =
             [](const upgrade::TNotValidConstraint& w) {
                 std::cerr << "qav-schema: warning: " << w.constraint << " on " << w.table
                           << " added NOT VALID, " << w.violatingRows << " existing rows violate it\n";
             }});
    if (!run.started) {
        std::cerr << "qav-schema: cannot connect to the target: " << oneLine(run.error) << "; nothing run\n";
        return kExitFailure;
    }
    if (run.failed > 0) {
        std::cerr << "qav-schema: " << run.failed << " of " << run.failed + run.rolledBack + run.executed
                  << " statements failed and were skipped";
        if (run.rolledBack > 0) std::cerr << ", " << run.rolledBack << " rolled back with them";
        std::cerr << '\n';
        return kExitSomeFailed;
    }
    return kExitOk;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    for (const auto& sub : kSubcommands)
        if (args[0] == sub.name) {
            try {
                return sub.run(Args(args).subspan(1));
            } catch (const std::exception& e) {
                std::cerr << "qav-schema: " << oneLine(e.what()) << '\n';
                return kExitFailure;
            }
        }
    return usage();
}

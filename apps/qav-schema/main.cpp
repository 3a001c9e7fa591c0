// qav-schema: the structure library from the command line.
//   qav-schema extract --db CONNINFO [--kinds installer|all] [--format text|json]
// CONNINFO is a libpq connection string or URI; the password comes from PGPASSWORD or the
// password file, as with psql. Exit 0 on success, 2 on any failure (messages on stderr only).

#include <iostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "access/connection.h"
#include "access/db_error.h"
#include "apps/qav-schema/schema_output.h"
#include "extract/dbc_pq_connection.h"
#include "extract/pg_extract.h"
#include "structure/db_structure.h"
#include "structure/options.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 2;

using Args = std::span<const std::string>;

struct Subcommand {
    const char* name;
    const char* synopsis;
    int (*run)(Args args);
};

int runExtract(Args args);

// Later subcommands (diff, upgrade) join this table.
const Subcommand kSubcommands[] = {
    {"extract", "extract --db CONNINFO [--kinds installer|all] [--format text|json]", &runExtract},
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

    std::vector<std::string> messages;
    auto collect = [&messages](const void*, const std::string& text) { messages.push_back(oneLine(text)); };

    structure::TDBStructure dbStructure;
    structure::TPGSQLServerOptions serverOptions;
    serverOptions.SetSQLServerVersion(structure::TPGSQLServerVersionType::st_PostgreSQL_14x);
    dbStructure.SetPGSQLServerOptions(serverOptions);

    extract::TDBCConnectionPq connection;
    connection.SetName("qav-schema");
    connection.SetDatabase(&session);
    connection.OnErrorMessage = collect;

    extract::TPGDBExtract extractor;
    extractor.SetDBCConnection(&connection);
    extractor.SetDBStructure(&dbStructure);
    extractor.SetExtractObjects(options.allKinds ? structure::TCmpObjSetType::all()
                                                 : extract::installerCompareObjects());
    extractor.SetShowFullLog(false);
    extractor.OnErrorMessage = collect;

    const bool ok = extractor.ExtractDatabase();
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

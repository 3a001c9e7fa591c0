#pragma once
// Cuts SQL script text into single statements.

#include <string>
#include <string_view>
#include <vector>

namespace qav::access {

enum class StatementKind {
    Sql,           ///< an ordinary statement
    CopyFromStdin, ///< COPY ... FROM stdin with the data lines that follow it in the script
    ClientCommand  ///< a psql command line ("\connect", "\restrict" ...) that no server runs
};

/// One statement of a script.
struct ScriptStatement {
    std::string text; ///< without leading/trailing comments and blanks, without the ";"
    int line = 0;     ///< 1-based line of the script where the text starts
    StatementKind kind = StatementKind::Sql;
    std::string copyData; ///< data lines of a COPY FROM stdin, each ending in "\n"
};

/// Splits @p script at every ";" outside quoted texts and comments ('' strings with E''
/// escapes, "" identifiers, dollar quotes, "--" and nested block comments), so a view
/// statement closed by a line holding only ";" is cut there too. Statements that are empty
/// or comments only are left out. After a COPY ... FROM stdin statement, the lines up to one
/// holding "\." are its data, as in pg_dump output; a line starting with "\" where a
/// statement would start is a psql command and becomes a statement of its own kind.
std::vector<ScriptStatement> splitStatements(std::string_view script);

} // namespace qav::access

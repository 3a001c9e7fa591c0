#pragma once
// The upgrade's filter: objects of temporary schemas, the PL/pgSQL debugger's own objects and
// procedural-language helpers are left out, by the catalog reader (by name) and by the script
// (whole statements, never cut into lines).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "structure/sql_exec.h"

namespace qav::script {

/// Whether the object named @p name (its own name, as the catalog reader passes it) is left out:
/// the name contains "pg_temp_" or "pg_toast_temp", is exactly one of the debugger's objects
/// (breakpoint, frame, proxyinfo, targetinfo, var), or begins with "pldbg_" or "plpgsql_".
/// A name that merely contains such a word (invoice_frame, breakpoints_report) is kept.
bool IsLeftOutObjectName(std::string_view name);

/// Whether a statement concerns a left-out object. The object judged is the statement's
/// top-level one: the owner for a column, constraint or index (its table), else the object
/// itself, by its own name (IsLeftOutObjectName); it is also left out when its schema-qualified
/// name holds "pg_temp_" or "pg_toast_temp", or when that name as the statement spells it
/// (through pgQuoteIdent) holds "public.var": public.variant is left out, public."variadic" and
/// public."Var" are kept. A schema switch is judged by its schema.
bool IsFilteredStatement(const structure::TStatement& st);

/// Disables every filtered statement of @p exec so that GetScript leaves it out whole, and
/// hands each to @p onLeftOut (when set); returns how many were disabled.
int DisableFilteredStatements(structure::TCustomSQLExec& exec,
                              const std::function<void(const structure::TStatement&)>& onLeftOut = {});

/// One line that names a left-out statement for the log: its operation, kind and name.
std::string DescribeStatement(const structure::TStatement& st);

} // namespace qav::script

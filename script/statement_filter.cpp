/*
 * Decides which catalog names and script statements belong to the left-out set, and disables such
 * statements. IsLeftOutObjectName tests a bare name. IsFilteredStatement reduces a statement to
 * its top-level name, which is the owner when one is set and otherwise the object. It strips the
 * schema prefix before applying that test, then adds schema-qualified checks.
 * DisableFilteredStatements walks every statement of an exec and flags the matching ones.
 * DescribeStatement builds the log line for each statement left out.
 */
#include "script/statement_filter.h"

#include <array>

#include "structure/quoting.h"

namespace qav::script {

namespace {

// The PL/pgSQL debugger's own types and tables.
constexpr std::array<std::string_view, 5> kDebuggerObjects = {"breakpoint", "frame", "proxyinfo",
                                                              "targetinfo", "var"};

bool contains(std::string_view value, std::string_view text) {
    return value.find(text) != std::string_view::npos;
}

bool isTemporary(std::string_view name) {
    return contains(name, "pg_temp_") || contains(name, "pg_toast_temp");
}

/// @p name without the "schema." that some statements put in front of it.
std::string_view ownName(std::string_view name, std::string_view schema) {
    // The prefix is stripped only when a dot follows the schema: schema "s" turns "s.t" into "t",
    // but schema "pub" leaves "public.x" whole.
    if (!schema.empty() && name.size() > schema.size() && name.starts_with(schema) &&
        name[schema.size()] == '.')
        return name.substr(schema.size() + 1);
    return name;
}

bool isSchemaSwitch(const structure::TStatement& st) {
    return st.ObjType == structure::TDbObject::dboSchema && st.Operation == structure::TDbOperation::odbSet;
}

} // namespace

bool IsLeftOutObjectName(std::string_view name) {
    if (isTemporary(name)) return true;
    for (const auto debuggerObject : kDebuggerObjects)
        if (name == debuggerObject) return true;
    return name.starts_with("pldbg_") || name.starts_with("plpgsql_");
}

bool IsFilteredStatement(const structure::TStatement& st) {
    if (isSchemaSwitch(st)) {
        const std::string_view schema = st.ObjName;
        return isTemporary(schema) || schema.starts_with("pldbg_") || schema.starts_with("plpgsql_");
    }
    // A column, constraint or index is judged by its owning table, not by its own name.
    const std::string& top = st.OwnName.empty() ? st.ObjName : st.OwnName;
    if (top.empty()) return false;
    const std::string_view name = ownName(top, st.Shema);
    if (IsLeftOutObjectName(name)) return true;
    // With no schema, the raw top name is searched, so "public.variant" matches "public.var".
    if (st.Shema.empty()) return isTemporary(top) || contains(top, "public.var");
    // The schema-qualified name as the statement spells it: a keyword or a name that is not
    // plain lower case stands in double quotes there (public."variadic" is not public.var...).
    const std::string spelled = structure::pgQuoteIdent(st.Shema) + "." + structure::pgQuoteIdent(name);
    return isTemporary(st.Shema + "." + std::string(name)) || contains(spelled, "public.var");
}

int DisableFilteredStatements(structure::TCustomSQLExec& exec,
                              const std::function<void(const structure::TStatement&)>& onLeftOut) {
    int count = 0;
    for (int i = 0; i < exec.StatementsCount(); ++i) {
        auto* st = exec.Statements(i);
        // Statements already disabled are skipped, so the count covers only those disabled here.
        if (st->Typ == structure::TStatType::stComment || st->Disabled) continue;
        if (IsFilteredStatement(*st)) {
            st->Disabled = true;
            ++count;
            if (onLeftOut) onLeftOut(*st);
        }
    }
    return count;
}

std::string DescribeStatement(const structure::TStatement& st) {
    std::string first = st.Text.empty() ? std::string() : st.Text.front();
    // Trailing blanks, CR and semicolons are dropped: "DROP TABLE t; \r" gives "DROP TABLE t".
    while (!first.empty() && (first.back() == ' ' || first.back() == '\r' || first.back() == ';'))
        first.pop_back();
    const std::string& top = st.OwnName.empty() ? st.ObjName : st.OwnName + "." + st.ObjName;
    return top.empty() ? first : top + ": " + first;
}

} // namespace qav::script

#include "script/statement_filter.h"

namespace qav::script {

namespace {

bool containsAny(const std::string& value, const std::vector<std::string>& texts) {
    for (const auto& t : texts)
        if (!t.empty() && value.find(t) != std::string::npos) return true;
    return false;
}

} // namespace

const std::vector<std::string>& UpgradeFilterTexts() {
    static const std::vector<std::string> texts = {"pg_temp_",   "pg_toast_temp", "breakpoint",
                                                   "frame",      "proxyinfo",     "targetinfo",
                                                   "public.var", "pldbg_",        "plpgsql_"};
    return texts;
}

bool IsFilteredStatement(const structure::TStatement& st, const std::vector<std::string>& texts) {
    if (containsAny(st.ObjName, texts) || containsAny(st.OwnName, texts)) return true;
    // Some statements carry the bare name; judge it with its schema as well (not for columns,
    // whose schema-qualified form is the table's).
    if (!st.Shema.empty() && st.OwnName.empty() && st.ObjName.find('.') == std::string::npos &&
        containsAny(st.Shema + "." + st.ObjName, texts))
        return true;
    // A schema switch carries no object name; its text names the schema.
    if (st.Typ == structure::TStatType::stStatement && st.ObjName.empty() && st.Text.size() == 1 &&
        st.Text.front().rfind("SET SEARCH_PATH=", 0) == 0)
        return containsAny(st.Text.front(), texts);
    return false;
}

int DisableFilteredStatements(structure::TCustomSQLExec& exec, const std::vector<std::string>& texts) {
    int count = 0;
    for (int i = 0; i < exec.StatementsCount(); ++i) {
        auto* st = exec.Statements(i);
        if (st->Typ == structure::TStatType::stComment || st->Disabled) continue;
        if (IsFilteredStatement(*st, texts)) {
            st->Disabled = true;
            ++count;
        }
    }
    return count;
}

} // namespace qav::script

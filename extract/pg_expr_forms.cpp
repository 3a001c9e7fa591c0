#include "extract/pg_expr_forms.h"

#include "script/pg_expr_text.h"
#include "structure/db_obj.h"
#include "structure/kinds/ctr_data.h"

namespace qav::extract {

namespace {

/// A default written wholly inside double quotes becomes a string literal.
std::string defValueText(const std::string& value) {
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return value;
    std::string r = "'";
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        if (value[i] == '\'') r += '\'';
        r += value[i];
    }
    return r + "'";
}

} // namespace

std::string trimServerText(const std::string& value) {
    std::size_t b = 0;
    std::size_t e = value.size();
    while (b < e && static_cast<unsigned char>(value[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(value[e - 1]) <= ' ')
        --e;
    return value.substr(b, e - b);
}

std::string checkConditionForm(const std::string& serverText) {
    return structure::pgParenthesised(script::ExprRemoveParents(structure::normalizeSqlText(serverText)));
}

std::string columnDefaultForm(const std::string& serverText) {
    return script::NormalizeDefValue(defValueText(trimServerText(serverText)));
}

std::string generationExprForm(const std::string& serverText) {
    return trimServerText(serverText);
}

std::string viewBodyForm(const std::string& serverText) {
    return trimServerText(serverText);
}

} // namespace qav::extract

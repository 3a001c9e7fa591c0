/*
 * Converts expression text read from the server into the forms definitions compare: check
 * conditions pass through normalizeSqlText, ExprRemoveParents and pgParenthesised in that order,
 * column defaults are trimmed, turned by defaultAsLiteral and normalised by NormalizeDefValue, and
 * generation expressions and view bodies are only trimmed.
 */
#include "extract/pg_expr_forms.h"

#include "script/pg_expr_text.h"
#include "structure/db_obj.h"
#include "structure/kinds/ctr_data.h"
#include "structure/kinds/fld_data.h"
#include "structure/text_trim.h"

namespace qav::extract {

std::string trimServerText(const std::string& value) {
    return structure::trimmedText(value);
}

std::string checkConditionForm(const std::string& serverText) {
    return structure::pgParenthesised(script::ExprRemoveParents(structure::normalizeSqlText(serverText)));
}

std::string columnDefaultForm(const std::string& serverText) {
    return script::NormalizeDefValue(structure::defaultAsLiteral(trimServerText(serverText)));
}

std::string generationExprForm(const std::string& serverText) {
    return trimServerText(serverText);
}

std::string viewBodyForm(const std::string& serverText) {
    return trimServerText(serverText);
}

} // namespace qav::extract

#pragma once
// The forms in which the catalog reader keeps the expressions the server prints (check
// conditions, column defaults, generation expressions, view bodies). The comparer's server
// round trip brings master expressions into the same forms, so both go through these.

#include <string>

namespace qav::extract {

/// Leading and trailing characters up to blank removed (control characters included).
std::string trimServerText(const std::string& value);
/// A table check condition (pg_get_expr of conbin) as written after "CHECK": one balanced
/// parenthesised condition.
std::string checkConditionForm(const std::string& serverText);
/// A column default (pg_get_expr of adbin): trimmed, a value wholly in double quotes made a
/// string literal, the spellings the server prints another way mapped to one.
std::string columnDefaultForm(const std::string& serverText);
/// A generation expression (pg_get_expr of adbin of a generated column): trimmed.
std::string generationExprForm(const std::string& serverText);
/// A view body (pg_get_viewdef): trimmed.
std::string viewBodyForm(const std::string& serverText);

} // namespace qav::extract

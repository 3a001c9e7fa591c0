#pragma once
// Text helpers the catalog reader applies to expressions it reads: the parenthesis reducer and
// the column-default normaliser.

#include <string>

namespace qav::script {

/// Removes redundant outer parentheses: while the text begins with "((" and ends with "))", the
/// first "(" matches the last ")" and the second "(" matches the last but one ")", the outer
/// pair goes. So ((x > 0)) becomes (x > 0), while ((a > 0) AND (b > 0)) and ((a)) + ((b)) stay
/// as they are: the result is always still one balanced parenthesised condition when the input
/// was one. Parentheses inside quoted strings and quoted names are not counted.
std::string ExprRemoveParents(const std::string& aValue);

/// The column-default normaliser: a few spellings the server uses for the same default are
/// stored in one form ("now()" as "current_timestamp", "''::text" as "''", ...). Whole-text,
/// exact, case-sensitive; any other text is returned unchanged.
std::string NormalizeDefValue(const std::string& aValue);

} // namespace qav::script

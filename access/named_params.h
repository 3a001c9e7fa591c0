#pragma once
// ":NAME" parameters in statement text, rewritten to the server's positional "$n" form.

#include <string>
#include <string_view>
#include <vector>

namespace qav::access {

/// Statement text with its named parameters replaced by "$1", "$2", ...
struct NamedParamSql {
    std::string text;               ///< text to send, with "$n" in place of ":NAME"
    std::vector<std::string> names; ///< names in order of first use; names[n-1] is "$n"
};

/// Finds ":NAME" parameters (a colon followed by a letter or "_", then letters, digits, "_")
/// outside quoted texts, comments and "::" casts. The same name (compared without regard to
/// ASCII case) used twice gets the same number; names keep the spelling of their first use.
NamedParamSql bindNamedParams(std::string_view sql);

/// ASCII case-insensitive equality, as parameter and field names are compared.
bool sameNameNoCase(std::string_view a, std::string_view b);

} // namespace qav::access

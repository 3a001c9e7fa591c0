#pragma once
// The upgrade script's filter: statements about temporary, debugger and procedural-language
// objects are left out whole, never cut into lines.

#include <string>
#include <vector>

#include "structure/sql_exec.h"

namespace qav::script {

/// The texts that mark such objects, in the order they are tested.
const std::vector<std::string>& UpgradeFilterTexts();

/// Whether a statement concerns a filtered object: its object name, owner name or schema-qualified
/// name (as the generator recorded them) contains one of @p texts; for a schema switch, its text.
bool IsFilteredStatement(const structure::TStatement& st, const std::vector<std::string>& texts);

/// Disables every filtered statement of @p exec so that GetScript leaves it out whole;
/// returns how many were disabled.
int DisableFilteredStatements(structure::TCustomSQLExec& exec,
                              const std::vector<std::string>& texts = UpgradeFilterTexts());

} // namespace qav::script

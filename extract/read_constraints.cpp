#include "extract/pg_extract.h"

namespace qav::extract {

void TPGDBExtract::ExtractPrimaryKeys() {}
void TPGDBExtract::ExtractUniques() {}
void TPGDBExtract::ExtractForeignKeys() {}
void TPGDBExtract::ExtractChecks() {}

} // namespace qav::extract

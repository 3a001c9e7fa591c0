#include "extract/pg_extract.h"

namespace qav::extract {

void TPGDBExtract::ExtractOperators() {}
void TPGDBExtract::ExtractOperatorClasses() {}

} // namespace qav::extract

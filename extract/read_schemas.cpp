#include "extract/pg_extract.h"

namespace qav::extract {

void TPGDBExtract::ExtractSchemas() {}

} // namespace qav::extract

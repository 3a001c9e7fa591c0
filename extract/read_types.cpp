#include "extract/pg_extract.h"

namespace qav::extract {

void TPGDBExtract::ExtractTypes() {}

} // namespace qav::extract

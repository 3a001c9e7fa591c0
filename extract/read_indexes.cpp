#include "extract/pg_extract.h"

namespace qav::extract {

void TPGDBExtract::ExtractIndexes() {}

} // namespace qav::extract

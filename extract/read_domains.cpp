#include "extract/pg_extract.h"

namespace qav::extract {

void TPGDBExtract::ExtractDomains() {}

} // namespace qav::extract

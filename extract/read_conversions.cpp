#include "extract/pg_extract.h"

namespace qav::extract {

void TPGDBExtract::ExtractConversions() {}

} // namespace qav::extract

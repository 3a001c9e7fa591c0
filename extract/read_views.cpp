#include "extract/pg_extract.h"

namespace qav::extract {

void TPGDBExtract::ExtractViews() {}

} // namespace qav::extract

#include "extract/pg_extract.h"

namespace qav::extract {

void TPGDBExtract::ExtractSequences() {}

} // namespace qav::extract

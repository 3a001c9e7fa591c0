#include "extract/pg_extract.h"

namespace qav::extract {

void TPGDBExtract::ExtractTables() {}
void TPGDBExtract::ExtractFields(structure::TDbObj*, long long) {}
void TPGDBExtract::ApplyTypeMapping(structure::TFldData&, const std::string&, int, int, int) {}

} // namespace qav::extract

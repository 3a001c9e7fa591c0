#include "compare/comparer.h"

namespace qav::compare {

void TDBComparer::CreateSchemas() {}
void TDBComparer::UpdateSchemaDescriptions() {}
void TDBComparer::DropSchemas() {}

} // namespace qav::compare

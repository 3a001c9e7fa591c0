#include "compare/comparer.h"

namespace qav::compare {

void TDBComparer::CompareTables() {}
void TDBComparer::CreateTables() {}
void TDBComparer::CreateFields() {}
void TDBComparer::AlterTables() {}
void TDBComparer::AlterFields(structure::TDbObj*) {}
void TDBComparer::DropFieldsAndTables() {}

} // namespace qav::compare

#include "compare/comparer.h"

namespace qav::compare {

void TDBComparer::DropIndexes() {}
void TDBComparer::CreateIndexes() {}
void TDBComparer::AlterIndexes() {}

} // namespace qav::compare

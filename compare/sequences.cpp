#include "compare/comparer.h"

namespace qav::compare {

void TDBComparer::CreateSequences() {}
void TDBComparer::AlterSequences() {}
void TDBComparer::DropSequences() {}

} // namespace qav::compare

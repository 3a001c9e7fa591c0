#include "compare/comparer.h"

namespace qav::compare {

void TDBComparer::DropConstraints() {}
void TDBComparer::CreateConstraints(bool) {}

} // namespace qav::compare

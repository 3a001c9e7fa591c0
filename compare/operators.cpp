#include "compare/comparer.h"

namespace qav::compare {

void TDBComparer::CreateOperators() {}
void TDBComparer::CreateOperatorClasses() {}
void TDBComparer::DropOperatorClasses() {}
void TDBComparer::DropOperators() {}

} // namespace qav::compare

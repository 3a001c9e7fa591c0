#include "compare/comparer.h"

namespace qav::compare {

void TDBComparer::CreateConversions() {}
void TDBComparer::DropConversions() {}

} // namespace qav::compare

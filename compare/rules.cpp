#include "compare/comparer.h"

namespace qav::compare {

void TDBComparer::CreateRules() {}
void TDBComparer::RecreateRules() {}
void TDBComparer::DropRules() {}

} // namespace qav::compare

#include "compare/comparer.h"

namespace qav::compare {

void TDBComparer::CreateDomains() {}
void TDBComparer::AlterDomains() {}
void TDBComparer::DropDomains() {}

} // namespace qav::compare

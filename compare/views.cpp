#include "compare/comparer.h"

namespace qav::compare {

void TDBComparer::DropViews() {}
void TDBComparer::CreateViews(bool) {}
void TDBComparer::RecreateViews() {}

} // namespace qav::compare

#pragma once
// TExcData: an exception of another family.

#include <string>

#include "structure/db_obj.h"

namespace qav::structure {

class TExcData : public TDbObj {
public:
    explicit TExcData(TCustomObjs* aObjs);

    const char* ClassName() const override { return "TExcData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Exc; }
};

} // namespace qav::structure

#pragma once
// TPkgData: a package of another family.

#include <string>

#include "structure/db_obj.h"

namespace qav::structure {

class TPkgData : public TDbObj {
public:
    explicit TPkgData(TCustomObjs* aObjs);

    const char* ClassName() const override { return "TPkgData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Pkg; }
};

} // namespace qav::structure

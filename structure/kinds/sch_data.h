#pragma once
// TSchData: a schema. Its kind stays dboUnknown, as the base sets it.

#include <string>

#include "structure/db_obj.h"

namespace qav::structure {

class TSchData : public TDbObj {
public:
    using TDbObj::TDbObj;

    const char* ClassName() const override { return "TSchData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Sch; }

    std::string OwnName; ///< the schema's owner (another family)
};

} // namespace qav::structure

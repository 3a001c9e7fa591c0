#pragma once
// TRolData: a role (roles are not read from PostgreSQL).

#include <string>

#include "structure/db_obj.h"

namespace qav::structure {

class TRolData : public TDbObj {
public:
    explicit TRolData(TCustomObjs* aObjs);

    const char* ClassName() const override { return "TRolData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Rol; }
};

} // namespace qav::structure

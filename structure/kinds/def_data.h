#pragma once
// TDefData: a bound default of another family (never read from PostgreSQL).

#include <string>

#include "structure/db_obj.h"

namespace qav::structure {

class TDefData : public TDbObj {
public:
    explicit TDefData(TCustomObjs* aObjs);

    const char* ClassName() const override { return "TDefData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Def; }

    bool Bracket = false;
    std::string DefExpr;
};

} // namespace qav::structure

#pragma once
// TGntData: a grant (grants are not read from PostgreSQL).

#include <string>

#include "structure/db_obj.h"

namespace qav::structure {

class TGntData : public TDbObj {
public:
    explicit TGntData(TCustomObjs* aObjs);

    const char* ClassName() const override { return "TGntData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Gnt; }
};

} // namespace qav::structure

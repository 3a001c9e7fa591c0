#pragma once
// TTrgData: a trigger (only when triggers are requested).

#include <string>

#include "structure/db_obj.h"

namespace qav::structure {

class TTrgData : public TDbObj {
public:
    explicit TTrgData(TCustomObjs* aObjs);

    const char* ClassName() const override { return "TTrgData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Trg; }

    /// Table the trigger belongs to, without schema.
    std::string TblName;
    /// The body the trigger was last created with.
    std::string CreatedBody;
};

} // namespace qav::structure

#pragma once
// TEvtData: an event of another family.

#include <string>

#include "structure/db_obj.h"

namespace qav::structure {

class TEvtData : public TDbObj {
public:
    explicit TEvtData(TCustomObjs* aObjs);

    const char* ClassName() const override { return "TEvtData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Evt; }
};

} // namespace qav::structure

#pragma once
// TPrcData: a procedure or function read as a routine (only when procedures are requested).

#include <string>

#include "structure/db_obj.h"

namespace qav::structure {

class TPrcData : public TDbObj {
public:
    explicit TPrcData(TCustomObjs* aObjs);

    const char* ClassName() const override { return "TPrcData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Prc; }

    /// Addition: the argument types as the server prints them, for the comment statement.
    std::string ArgTypes;
};

} // namespace qav::structure

#pragma once
// TUdfData: an external function of another family.

#include <string>

#include "structure/db_obj.h"

namespace qav::structure {

class TUdfData : public TDbObj {
public:
    explicit TUdfData(TCustomObjs* aObjs);

    const char* ClassName() const override { return "TUdfData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Udf; }

    /// Addition: the argument types as the server prints them, for the comment statement.
    std::string ArgTypes;
};

} // namespace qav::structure

#pragma once
// TCnvData: a character-set conversion.

#include <string>

#include "structure/db_obj.h"

namespace qav::structure {

class TCnvData : public TDbObj {
public:
    explicit TCnvData(TCustomObjs* aObjs);

    const char* ClassName() const override { return "TCnvData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Cnv; }

    bool DefConv = false;  ///< default conversion for its pair of encodings
    std::string ForSource; ///< source encoding name
    std::string ToDest;    ///< destination encoding name
    std::string ConvFunc;  ///< conversion function name
};

} // namespace qav::structure

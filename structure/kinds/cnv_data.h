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

    /// "CREATE [DEFAULT ]CONVERSION" schema.name, the two encodings as literals and the
    /// schema-qualified function.
    std::string Def() override;
    /// "DROP CONVERSION " + quoted schema "." quoted name.
    std::string DropDef() override;

    bool DefConv = false;  ///< default conversion for its pair of encodings
    std::string ForSource; ///< source encoding name
    std::string ToDest;    ///< destination encoding name
    std::string ConvFunc;  ///< conversion function name

    // Addition: the schema of the conversion function when the reader knows it; empty means
    // the conversion's own schema.
    std::string ConvFuncSchema;
};

} // namespace qav::structure

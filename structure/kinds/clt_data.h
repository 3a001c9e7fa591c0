/*
 * Keeps a collation's attributes as plain fields. The type is filed in the Clt list and inherits
 * its SQL text from TDbObj, because it overrides neither Def nor DropDef.
 */
#pragma once
// TCltData: a collation (never read from PostgreSQL here).

#include <string>

#include "structure/db_obj.h"

namespace qav::structure {

class TCltData : public TDbObj {
public:
    explicit TCltData(TCustomObjs* aObjs);

    const char* ClassName() const override { return "TCltData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Clt; }

    std::string Charset;
    std::string BaseCollation;
    std::string ExtCollation;
    bool PadSpace = false;
    bool CaseSensitive = false;
    bool AccentSensitive = false;
    std::string Attributes;
};

} // namespace qav::structure

#pragma once
// TViwData: a view with its columns (owned, in column order); its query is the Body.

#include <cstdint>
#include <string>
#include <vector>

#include "structure/db_obj.h"
#include "structure/kinds/fld_data.h"

namespace qav::structure {

class TViwData : public TDbObj {
public:
    explicit TViwData(TCustomObjs* aObjs);
    ~TViwData() override;

    const char* ClassName() const override { return "TViwData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Viw; }

    /// Appends a column (keyed by its ObjName); returns it.
    TFldData* AddFld(std::unique_ptr<TFldData> fld);

    bool ReCreate() const { return fReCreate; }
    /// Sets the flag; a twin whose flag differs follows.
    void SetReCreate(bool value);

    TNamedList<TFldData> Flds; ///< the columns in column order (owned)
    std::uint32_t Grant = 0;   ///< privilege bits of script readers
    bool Force = false;
    std::string OfType;
    std::string ObjIdent;
    std::vector<std::string> ObjIdentFlds;
    std::string Algorithm;
    std::string Definer;
    std::string SqlSecurity;
    bool WithEncryption = false;
    bool WithSchemaBinding = false;
    bool WithViewMetadata = false;

    // Additions for the PostgreSQL reader and comparer.
    std::string CheckOption; ///< "local", "cascaded" or empty
    std::string RelOptions;  ///< view options (reloptions), comma separated

protected:
    bool fReCreate = false;
};

} // namespace qav::structure

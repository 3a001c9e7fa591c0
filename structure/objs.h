#pragma once
// TObjs: the concrete container every structure creates, with typed lookups.

#include <string>
#include <string_view>

#include "structure/custom_objs.h"

namespace qav::structure {

class TCnvData;
class TCltData;
class TCtrData;
class TDmnData;
class TEvtData;
class TExcData;
class TFldData;
class TGnrData;
class TIdxData;
class TOprData;
class TOpcData;
class TPblData;
class TPkgData;
class TPrcData;
class TRolData;
class TSchData;
class TTblData;
class TTrgData;
class TUdfData;
class TViwData;

class TObjs : public TCustomObjs {
public:
    TObjs();
    ~TObjs() override;

    /// Frees every object of every list, then resets the container (base Clear).
    void Clear() override;
    /// For every view, procedure and trigger: SourceDefinition and CurrentDefinition := Def.
    void SetSourceDefinition() override;

    // Lookups by list key (schema "." name; an index schema "." table "." name), or nullptr.
    TDmnData* GetDomain(std::string_view aName) const;
    TTblData* GetTable(std::string_view aName) const;
    TViwData* GetView(std::string_view aName) const;
    TPrcData* GetProcedure(std::string_view aName) const;
    TTrgData* GetTrigger(std::string_view aName) const;
    TGnrData* GetGenerator(std::string_view aName) const;
    TIdxData* GetIndex(std::string_view aName) const;
    TExcData* GetException(std::string_view aName) const;
    TUdfData* GetFunction(std::string_view aName) const;
    TPkgData* GetPackage(std::string_view aName) const;
    TSchData* GetSchema(std::string_view aName) const;
    TOprData* GetOperator(std::string_view aName) const;
    TEvtData* GetEvent(std::string_view aName) const;
    TCtrData* GetConstraint(std::string_view aName) const;
    TCltData* GetCollation(std::string_view aName) const;
    TPblData* GetPublication(std::string_view aName) const;
    TOpcData* GetOperatorClass(std::string_view aName) const;
    TCnvData* GetConversion(std::string_view aName) const;
    // Roles by exact name (linear search that checks the entry's kind).
    TRolData* GetRole(std::string_view aName) const;
    TRolData* GetLogin(std::string_view aName) const;
    TRolData* GetUser(std::string_view aName) const;
    /// The column @p aField (exact name) of the table keyed @p aTable.
    TFldData* GetTableField(std::string_view aTable, std::string_view aField) const;
    /// The column @p aField (exact name) of the view keyed @p aView.
    TFldData* GetViewField(std::string_view aView, std::string_view aField) const;

    bool MsQuotedIdent = false;
    bool MsAnsiNulls = false;
    TScriptOptions& ScriptOptions() { return fScriptOptions; }
    std::string MetadataSaveDir;

private:
    TScriptOptions fScriptOptions;
};

} // namespace qav::structure

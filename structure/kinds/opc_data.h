#pragma once
// TOpcData: an operator class with its operator and support-function entries.

#include <memory>
#include <string>
#include <vector>

#include "structure/db_obj.h"

namespace qav::structure {

class TOpcData;

/// One operator entry of an operator class.
class TOpcOprData {
public:
    explicit TOpcOprData(TOpcData* aOwner) : fOwner(aOwner) {}
    TOpcData* fOwner = nullptr; ///< not owned
    int Number = 0;             ///< strategy number
    std::string ObjName;        ///< operator symbol
    std::string lArg;
    std::string rArg;
    bool ReCheck = false;
};

/// One support-function entry of an operator class.
class TOpcFncData {
public:
    explicit TOpcFncData(TOpcData* aOwner) : fOwner(aOwner) {}
    TOpcData* fOwner = nullptr;      ///< not owned
    int Number = 0;                  ///< support number
    std::string ObjName;             ///< function name
    std::vector<std::string> Params; ///< argument type names
};

class TOpcData : public TDbObj {
public:
    explicit TOpcData(TCustomObjs* aObjs);

    const char* ClassName() const override { return "TOpcData"; }
    std::optional<TObjListId> ContainerList() const override { return TObjListId::Opc; }
    /// name "(" access method ")" (no schema).
    std::string ObjKeyDef() override { return fObjName + "(" + IdxMethod + ")"; }
    /// The key.
    std::string Caption() override { return ObjKeyDef(); }

    /// "CREATE OPERATOR CLASS " schema.name ... " AS" and its operator, function and storage
    /// entries, one a line.
    std::string Def() override;
    /// "DROP OPERATOR CLASS " schema.name " USING " access method.
    std::string DropDef() override;

    bool DefOpClass = false;
    std::string ForType;
    std::string IdxMethod;
    std::vector<std::unique_ptr<TOpcOprData>> Opr;
    std::vector<std::unique_ptr<TOpcFncData>> Fnc;
    std::string Storage;
};

} // namespace qav::structure

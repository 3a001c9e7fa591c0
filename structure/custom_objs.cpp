/*
 * Implements how the object container files objects, passes on log lines and finds its compare
 * partner. AddObj asks the structure's extractor and the OnAccept_Obj handler whether an object is
 * wanted, then files it in the list its class names, under its key. Clear empties every list and
 * resets the per-read state. ObjsMaster and ObjsTarget use the compare role to pick either this
 * container or its linked one.
 */
#include "structure/custom_objs.h"

#include "structure/db_obj.h"
#include "structure/db_structure.h"
#include "structure/extract_base.h"
#include "structure/sql_exec.h"

namespace qav::structure {

TCustomObjs::TCustomObjs() = default;

TCustomObjs::~TCustomObjs() {
    fConnectionOptions.fUserName.clear();
    fConnectionOptions.fPassword.clear();
    // Called qualified: during destruction only this class's Clear can run, and the qualification
    // makes that explicit.
    TCustomObjs::Clear();
}

void TCustomObjs::Clear() {
    for (auto& list : fLists)
        list.Clear();
    MetaData.clear();
    fIBServerOptions.IBDatabaseOptions().Clear();
    fMSSQLServerOptions.MSSQLDatabaseOptions().Clear();
    fASAServerOptions.ASADatabaseOptions().Clear();
    fTermString = ";";
    ExtractFrom = TExtractFromType::efUnknown;
    CurrentSchema.clear();
    CurrentSchemaPath.clear();
    DBDescription.clear();
}

TDbObj* TCustomObjs::AddObj(std::unique_ptr<TDbObj> aObj) {
    // Passing true means any object that is not filed is freed.
    return AddObj(aObj, true);
}

TDbObj* TCustomObjs::AddObj(std::unique_ptr<TDbObj>& aObj, bool FreeNotAdded) {
    if (!aObj) return nullptr;
    // Every rejection returns through this, so the caller's pointer is either reset or left
    // holding the object, depending on FreeNotAdded.
    auto dropIt = [&]() -> TDbObj* {
        if (FreeNotAdded) aObj.reset();
        return nullptr;
    };

    TCustomExtractBase* extractor = fDBStructure ? fDBStructure->Extractor() : nullptr;
    bool accepted = true;
    // Without a structure or extractor every object counts as accepted; OnAccept_Obj receives the
    // verdict before it is checked.
    if (extractor) accepted = extractor->AcceptObjName(aObj->ObjName(), aObj->ObjType());
    if (OnAccept_Obj) OnAccept_Obj(this, aObj.get(), accepted);
    if (!accepted) return dropIt();

    const auto listId = aObj->ContainerList();
    if (!listId) {
        const std::string text = std::string("Unknown DbObject to add (") + aObj->ClassName() + ")";
        if (extractor)
            extractor->DoErrorMessage(text);
        else
            ShowMessageBox(text);
        return dropIt();
    }

    // The key and the raw pointer are taken before Add, since Add receives aObj and may take
    // ownership from it.
    std::string key = aObj->ObjKeyDef();
    TDbObj* raw = aObj.get();
    if (!List(*listId).Add(std::move(key), aObj)) return dropIt();
    return raw;
}

void TCustomObjs::DoLogNextLine(const std::string& aText) {
    // The container's own handler comes first; the extractor's and then the script holder's are
    // tried only when it is unassigned.
    if (OnLogNextLine) {
        OnLogNextLine(this, aText);
        return;
    }
    TCustomExtractBase* extractor = fDBStructure ? fDBStructure->Extractor() : nullptr;
    if (extractor && extractor->OnLogNextLine) {
        extractor->OnLogNextLine(this, aText);
        return;
    }
    if (fSQLExec && fSQLExec->OnLogNextLine) fSQLExec->OnLogNextLine(this, aText);
}

TCustomObjs* TCustomObjs::ObjsMaster() const {
    // In the master role this container is the master; otherwise the linked partner is, and that
    // may be null.
    return fCompareRole == TCompareRoleType::crMasterRole ? const_cast<TCustomObjs*>(this) : fLinkedObjs;
}

TCustomObjs* TCustomObjs::ObjsTarget() const {
    return fCompareRole == TCompareRoleType::crTargetRole ? const_cast<TCustomObjs*>(this) : fLinkedObjs;
}

std::string TCustomObjs::db_prefix() const {
    return fDBStructure ? fDBStructure->db_prefix() : std::string();
}

std::string TCustomObjs::DefinedSQLVersion() const {
    if (fDatabaseType == TDatabaseType::dbPostgreSQL)
        return "Server Version (user defined): " +
               PGSQLServerVersionName(fPGSQLServerOptions.SQLServerVersion());
    return {};
}

void TCustomObjs::SetDatabaseType(TDatabaseType value) {
    fDatabaseType = value;
    // Keys compare case-sensitively except for the ASA, MSSQL and ASE families.
    const bool caseSensitive = value != TDatabaseType::dbSybaseASA && value != TDatabaseType::dbMSSQL &&
                               value != TDatabaseType::dbSybaseASE;
    for (std::size_t i = 0; i < kObjListCount; ++i) {
        const auto id = static_cast<TObjListId>(i);
        // These five lists keep whatever case rule they already have.
        if (id == TObjListId::Sch || id == TObjListId::Opr || id == TObjListId::Opc ||
            id == TObjListId::Cnv || id == TObjListId::Evt)
            continue;
        fLists[i].SetCaseSensitive(caseSensitive);
    }
}

} // namespace qav::structure

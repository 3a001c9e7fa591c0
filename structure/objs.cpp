/*
 * Looks up database objects by key in the per-kind lists this container holds, narrowing each hit
 * to its kind's class. An absent key and an entry of another class both give nullptr. Roles,
 * logins and users share one list, so they are found by a linear exact-name search that also
 * checks the entry's object type. Table and view columns are found through their owning table or
 * view.
 */
#include "structure/objs.h"

#include "structure/kinds/all_kinds.h"

namespace qav::structure {
namespace {

// dynamic_cast turns a null result from Find into nullptr, and also gives nullptr when the entry
// under the key is not a T.
template <class T> T* findAs(const TObjList& list, std::string_view key) {
    return dynamic_cast<T*>(list.Find(key));
}

} // namespace

TObjs::TObjs() = default;
TObjs::~TObjs() = default;

void TObjs::Clear() {
    TCustomObjs::Clear();
}

void TObjs::SetSourceDefinition() {
    for (const TObjList* list : {&Viw, &Prc, &Trg}) {
        for (const auto& e : *list) {
            // Def is read once, so the source and the current definition receive the identical
            // text.
            const std::string def = e.Obj->Def();
            e.Obj->SetSourceDefinition(def);
            e.Obj->SetCurrentDefinition(def);
        }
    }
}

TDmnData* TObjs::GetDomain(std::string_view aName) const {
    return findAs<TDmnData>(Dmn, aName);
}
TTblData* TObjs::GetTable(std::string_view aName) const {
    return findAs<TTblData>(Tbl, aName);
}
TViwData* TObjs::GetView(std::string_view aName) const {
    return findAs<TViwData>(Viw, aName);
}
TPrcData* TObjs::GetProcedure(std::string_view aName) const {
    return findAs<TPrcData>(Prc, aName);
}
TTrgData* TObjs::GetTrigger(std::string_view aName) const {
    return findAs<TTrgData>(Trg, aName);
}
TGnrData* TObjs::GetGenerator(std::string_view aName) const {
    return findAs<TGnrData>(Gnr, aName);
}
TIdxData* TObjs::GetIndex(std::string_view aName) const {
    return findAs<TIdxData>(Idx, aName);
}
TExcData* TObjs::GetException(std::string_view aName) const {
    return findAs<TExcData>(Exc, aName);
}
TUdfData* TObjs::GetFunction(std::string_view aName) const {
    return findAs<TUdfData>(Udf, aName);
}
TPkgData* TObjs::GetPackage(std::string_view aName) const {
    return findAs<TPkgData>(Pkg, aName);
}
TSchData* TObjs::GetSchema(std::string_view aName) const {
    return findAs<TSchData>(Sch, aName);
}
TOprData* TObjs::GetOperator(std::string_view aName) const {
    return findAs<TOprData>(Opr, aName);
}
TEvtData* TObjs::GetEvent(std::string_view aName) const {
    return findAs<TEvtData>(Evt, aName);
}
TCtrData* TObjs::GetConstraint(std::string_view aName) const {
    return findAs<TCtrData>(Ctr, aName);
}
TCltData* TObjs::GetCollation(std::string_view aName) const {
    return findAs<TCltData>(Clt, aName);
}
TPblData* TObjs::GetPublication(std::string_view aName) const {
    return findAs<TPblData>(Pbl, aName);
}
TOpcData* TObjs::GetOperatorClass(std::string_view aName) const {
    return findAs<TOpcData>(Opc, aName);
}
TCnvData* TObjs::GetConversion(std::string_view aName) const {
    return findAs<TCnvData>(Cnv, aName);
}

// The first entry whose name matches exactly and whose type is dboRole is returned; a user or
// group with the same name is skipped.
TRolData* TObjs::GetRole(std::string_view aName) const {
    for (const auto& e : Rol)
        if (e.Obj->ObjName() == aName && e.Obj->ObjType() == TDbObject::dboRole)
            return dynamic_cast<TRolData*>(e.Obj.get());
    return nullptr;
}

TRolData* TObjs::GetLogin(std::string_view aName) const {
    for (const auto& e : Rol)
        if (e.Obj->ObjName() == aName && e.Obj->ObjType() == TDbObject::dboUser)
            return dynamic_cast<TRolData*>(e.Obj.get());
    return nullptr;
}

// Unlike GetLogin, a user group of that name also matches; the first match in list order wins.
TRolData* TObjs::GetUser(std::string_view aName) const {
    for (const auto& e : Rol)
        if (e.Obj->ObjName() == aName &&
            (e.Obj->ObjType() == TDbObject::dboUser || e.Obj->ObjType() == TDbObject::dboUserGroup))
            return dynamic_cast<TRolData*>(e.Obj.get());
    return nullptr;
}

// When no table has the key, nullptr comes back without searching any columns; otherwise the
// answer is whatever the table's own column list finds.
TFldData* TObjs::GetTableField(std::string_view aTable, std::string_view aField) const {
    const TTblData* t = GetTable(aTable);
    return t ? t->Flds.Find(aField) : nullptr;
}

TFldData* TObjs::GetViewField(std::string_view aView, std::string_view aField) const {
    const TViwData* v = GetView(aView);
    return v ? v->Flds.Find(aField) : nullptr;
}

} // namespace qav::structure

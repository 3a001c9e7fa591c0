#include "structure/kinds/tbl_data.h"

#include "structure/depend_obj.h"
#include "structure/kinds/viw_data.h"

namespace qav::structure {

TTblData::TTblData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboTable;
}

TTblData::~TTblData() = default;

TFldData* TTblData::AddFld(std::unique_ptr<TFldData> fld) {
    std::string name = fld->ObjName();
    return Flds.Add(std::move(name), std::move(fld));
}

void TTblData::UpdateFieldPosition(bool value) {
    fUpdFldPos = value;
    if (auto* twin = dynamic_cast<TTblData*>(fRefObj)) twin->fUpdFldPos = true;
}

void TTblData::CreateComputedFields() {
    for (const auto& f : Flds)
        if (f.Obj->Computed() && !f.Obj->ObjCreated()) f.Obj->CreateDependDef();
}

void TTblData::SetViewsReCreateFlag() {
    for (const auto& e : fUseIn)
        if (auto* viw = dynamic_cast<TViwData*>(e->Obj)) viw->SetReCreate(true);
}

bool TTblData::HasIdentity() const {
    for (const auto& f : Flds)
        if (f.Obj->Identity) return true;
    return false;
}

bool TTblData::HasComputedColumns() const {
    for (const auto& f : Flds)
        if (f.Obj->Computed()) return true;
    return false;
}

} // namespace qav::structure

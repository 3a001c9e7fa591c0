#include "structure/kinds/viw_data.h"

namespace qav::structure {

TViwData::TViwData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboView;
}

TViwData::~TViwData() = default;

TFldData* TViwData::AddFld(std::unique_ptr<TFldData> fld) {
    std::string name = fld->ObjName();
    return Flds.Add(std::move(name), std::move(fld));
}

void TViwData::SetReCreate(bool value) {
    fReCreate = value;
    if (auto* twin = dynamic_cast<TViwData*>(fRefObj); twin && twin->fReCreate != value)
        twin->fReCreate = value;
}

} // namespace qav::structure

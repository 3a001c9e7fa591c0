#include "structure/kinds/idx_data.h"

namespace qav::structure {

TIdxData::TIdxData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboIndex;
}

TIdxData::~TIdxData() {
    ClearFlds();
}

std::string TIdxData::ObjKeyDef() {
    std::string key = TblName.empty() ? fObjName : TblName + "." + fObjName;
    return fSchema.empty() ? key : fSchema + "." + key;
}

std::string TIdxData::GetFieldsSeq() const {
    std::string r;
    for (const auto& e : Flds) {
        if (!r.empty()) r += ", ";
        r += QuoteIdent(e.Name);
        if (e.Obj && e.Obj->IndexSortType == 2) r += " DESC";
    }
    return r;
}

void TIdxData::ClearFlds() {
    Flds.Clear();
    IncludeCols.clear();
}

} // namespace qav::structure

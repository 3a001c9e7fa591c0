#include "structure/kinds/dmn_data.h"

namespace qav::structure {

TDmnData::TDmnData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fData = std::make_unique<TFldData>(aObjs, this);
    fObjType = TDbObject::dboDomain;
    PGOptions = std::make_unique<TPGTypeOptions>();
    PGOptions->dmnData = this;
}

TDmnData::~TDmnData() = default;

bool TDmnData::PgCheckSysName() {
    if (!fData || fData->CtrName.empty() || fData->CtrName != fObjName + "_check") return false;
    SysName = fData->CtrName;
    fData->CtrName.clear();
    return true;
}

} // namespace qav::structure

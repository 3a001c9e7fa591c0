#include "structure/kinds/gnr_data.h"

namespace qav::structure {

TGnrData::TGnrData(TCustomObjs* aObjs, TDbObj* aOwnObj) : TDbObj(aObjs) {
    fObjType = TDbObject::dboGenerator;
    if (dynamic_cast<TFldData*>(aOwnObj) == nullptr) fData = std::make_unique<TFldData>(aObjs, this);
}

TGnrData::~TGnrData() = default;

void TGnrData::SetMaxValue(const std::string& value) {
    if (value == "999999999999999999999999999") {
        fMaxValue.clear();
        NoMaxValue = true;
    } else {
        fMaxValue = value;
    }
}

void TGnrData::SetCache(const std::string& value) {
    if (value == "0") {
        fCache.clear();
        fNoCache = true;
    } else {
        fCache = value;
    }
}

void TGnrData::SetNoCache(bool value) {
    fNoCache = value;
    if (value) fCache.clear();
}

} // namespace qav::structure

#include "structure/kinds/rul_data.h"

namespace qav::structure {

TRulData::TRulData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboRule;
}

} // namespace qav::structure

#include "structure/kinds/trg_data.h"

namespace qav::structure {

TTrgData::TTrgData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboTrigger;
}

} // namespace qav::structure

#include "structure/kinds/prc_data.h"

namespace qav::structure {

TPrcData::TPrcData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboProcedure;
}

} // namespace qav::structure

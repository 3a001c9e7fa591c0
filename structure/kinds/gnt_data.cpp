#include "structure/kinds/gnt_data.h"

namespace qav::structure {

TGntData::TGntData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboGrant;
}

} // namespace qav::structure

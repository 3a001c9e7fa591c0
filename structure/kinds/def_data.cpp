#include "structure/kinds/def_data.h"

namespace qav::structure {

// Constructs a bound default and sets its kind to dboDefault.
TDefData::TDefData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboDefault;
}

} // namespace qav::structure

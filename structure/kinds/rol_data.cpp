/*
 * Constructs a role object; only its kind tag is set here.
 */
#include "structure/kinds/rol_data.h"

namespace qav::structure {

TRolData::TRolData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboRole;
}

} // namespace qav::structure

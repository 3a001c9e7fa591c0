/*
 * Constructs a publication object; only its kind tag is set here.
 */
#include "structure/kinds/pbl_data.h"

namespace qav::structure {

TPblData::TPblData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboPublication;
}

} // namespace qav::structure

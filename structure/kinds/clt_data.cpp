/*
 * Constructs a collation and sets its kind to dboCollation.
 */
#include "structure/kinds/clt_data.h"

namespace qav::structure {

TCltData::TCltData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboCollation;
}

} // namespace qav::structure

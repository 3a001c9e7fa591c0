/*
 * Gives an exception object its object kind; all else comes from TDbObj.
 */
#include "structure/kinds/exc_data.h"

namespace qav::structure {

TExcData::TExcData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboException;
}

} // namespace qav::structure

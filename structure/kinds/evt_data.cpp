/*
 * Gives an event object its object kind; all else comes from TDbObj.
 */
#include "structure/kinds/evt_data.h"

namespace qav::structure {

TEvtData::TEvtData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboEvent;
}

} // namespace qav::structure

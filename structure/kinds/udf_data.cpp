/*
 * Creates a function object and marks its object type as a function.
 */
#include "structure/kinds/udf_data.h"

namespace qav::structure {

TUdfData::TUdfData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboFunction;
}

} // namespace qav::structure

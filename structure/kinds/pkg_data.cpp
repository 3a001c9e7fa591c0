/*
 * Constructs a package object; only its kind tag is set here.
 */
#include "structure/kinds/pkg_data.h"

namespace qav::structure {

TPkgData::TPkgData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboPackage;
}

} // namespace qav::structure

#include "structure/kinds/opc_data.h"

namespace qav::structure {

TOpcData::TOpcData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboOperatorClass;
}

} // namespace qav::structure

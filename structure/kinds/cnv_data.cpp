#include "structure/kinds/cnv_data.h"

namespace qav::structure {

TCnvData::TCnvData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboConversion;
}

} // namespace qav::structure

#include "structure/kinds/opr_data.h"

namespace qav::structure {

TOprData::TOprData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboOperator;
}

std::string TOprData::OperandList() const {
    return "(" + (LeftArg.empty() ? std::string("NONE") : LeftArg) + ", " +
           (RightArg.empty() ? std::string("NONE") : RightArg) + ")";
}

std::string TOprData::ObjKeyDef() {
    return fSchema + "." + fObjName + " " + OperandList();
}

} // namespace qav::structure

#include "structure/kinds/ctr_data.h"

namespace qav::structure {
namespace {

template <class L> std::string joinQuoted(const TDbObj& obj, const L& list) {
    std::string r;
    for (const auto& e : list) {
        if (!r.empty()) r += ", ";
        r += obj.QuoteIdent(e.Name);
    }
    return r;
}

} // namespace

TCtrData::TCtrData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    SetctType(TConstraintType::ctFKey);
    fObjType = TDbObject::dboConstraint;
}

TCtrData::~TCtrData() = default;

void TCtrData::SetctType(TConstraintType value) {
    fCtType = value;
    switch (value) {
    case TConstraintType::ctPKey:
        fObjType = TDbObject::dboPKey;
        break;
    case TConstraintType::ctUnique:
        fObjType = TDbObject::dboUnique;
        break;
    case TConstraintType::ctFKey:
        fObjType = TDbObject::dboFKey;
        break;
    case TConstraintType::ctCheck:
        fObjType = TDbObject::dboCheck;
        break;
    case TConstraintType::ctDefault:
        fObjType = TDbObject::dboDefault;
        break;
    case TConstraintType::ctReferences:
        fObjType = TDbObject::dboReferences;
        break;
    default:
        break;
    }
}

std::string TCtrData::Caption() {
    if (!fObjName.empty()) return fObjName;
    if (!SysName.empty()) return SysName;
    return Def();
}

std::string TCtrData::ObjKeyDef() {
    if (fObjName.empty()) return Def();
    std::string key = fTblName.empty() ? fObjName : fTblName + "." + fObjName;
    return fSchema.empty() ? key : fSchema + "." + key;
}

bool TCtrData::PgCheckSysName() {
    if (fObjName.empty() || fCtType == TConstraintType::ctUnique) return false;
    std::string first = fTblName + "_";
    std::string second;
    switch (fCtType) {
    case TConstraintType::ctFKey:
        for (const auto& f : Flds)
            first += f.Name + "_";
        first += "fkey";
        break;
    case TConstraintType::ctPKey:
        first += "pkey";
        second = fTblName + "_pkey";
        break;
    case TConstraintType::ctCheck:
        first += "check";
        second = fTblName + "_check";
        break;
    default:
        return false;
    }
    if (fObjName != first && (second.empty() || fObjName != second)) return false;
    SysName = fObjName;
    fObjName.clear();
    return true;
}

std::string TCtrData::GetFieldsSeq() const {
    return joinQuoted(*this, Flds);
}

std::string TCtrData::GetRefFldsSeq() const {
    return joinQuoted(*this, RefFlds);
}

} // namespace qav::structure

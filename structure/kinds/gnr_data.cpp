#include "structure/kinds/gnr_data.h"

namespace qav::structure {

TGnrData::TGnrData(TCustomObjs* aObjs, TDbObj* aOwnObj) : TDbObj(aObjs) {
    fObjType = TDbObject::dboGenerator;
    if (dynamic_cast<TFldData*>(aOwnObj) == nullptr) fData = std::make_unique<TFldData>(aObjs, this);
}

TGnrData::~TGnrData() = default;

void TGnrData::SetMaxValue(const std::string& value) {
    if (value == "999999999999999999999999999") {
        fMaxValue.clear();
        NoMaxValue = true;
    } else {
        fMaxValue = value;
    }
}

void TGnrData::SetCache(const std::string& value) {
    if (value == "0") {
        fCache.clear();
        fNoCache = true;
    } else {
        fCache = value;
    }
}

void TGnrData::SetNoCache(bool value) {
    fNoCache = value;
    if (value) fCache.clear();
}

std::string TGnrData::Def() {
    std::string r = "CREATE ";
    if (Temporary) r += "TEMPORARY ";
    r += "SEQUENCE " + ObjFullName();
    // Without the type the server makes a bigint sequence; the range pieces below still hold.
    if (!SeqTypeText.empty() && SeqTypeText != "bigint") r += " AS " + SeqTypeText;
    if (!IncrementBy.empty()) r += " INCREMENT BY " + IncrementBy;
    if (!MinValue.empty()) r += " MINVALUE " + MinValue;
    if (!fMaxValue.empty()) r += " MAXVALUE " + fMaxValue;
    if (!StartWith.empty()) r += " START WITH " + StartWith;
    if (!fCache.empty()) r += " CACHE " + fCache;
    if (Cycle) r += " CYCLE";
    if (!OwnedBy.empty()) r += " OWNED BY " + OwnedBy;
    return r;
}

std::string TGnrData::DropDef() {
    return "DROP SEQUENCE " + ObjFullName();
}

std::string TGnrData::AlterText(const std::string& clause) const {
    return "ALTER SEQUENCE " + ObjFullName() + clause;
}

std::vector<std::string> TGnrData::AlterDefs(const TGnrData& twin) const {
    // Only clauses PostgreSQL knows: ordering does not exist there, and a sequence without a
    // cache is one that caches a single value.
    std::vector<std::string> r;
    if (!IncrementBy.empty() && IncrementBy != twin.IncrementBy)
        r.push_back(AlterText(" increment by " + IncrementBy));
    if (!fMaxValue.empty() && fMaxValue != twin.fMaxValue) r.push_back(AlterText(" maxvalue " + fMaxValue));
    if (Cycle != twin.Cycle) r.push_back(AlterText(Cycle ? " cycle" : " no cycle"));
    if (fNoCache && !twin.fNoCache)
        r.push_back(AlterText(" cache 1"));
    else if (!fCache.empty() && fCache != twin.fCache)
        r.push_back(AlterText(" cache " + fCache));
    return r;
}

} // namespace qav::structure

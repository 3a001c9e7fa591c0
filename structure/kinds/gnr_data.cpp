#include "structure/kinds/gnr_data.h"

#include <cstdint>

#include "structure/quoting.h"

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

std::string TGnrData::OwnerText() const {
    if (OwnerColumn.empty()) return "NONE";
    return pgQuoteIdent(OwnerSchema) + "." + pgQuoteIdent(OwnerTable) + "." + pgQuoteIdent(OwnerColumn);
}

std::string TGnrData::OwnedByDef(const TGnrData& owner) const {
    return AlterText(" owned by " + owner.OwnerText());
}

std::string TGnrData::DropDef() {
    return "DROP SEQUENCE " + ObjFullName();
}

std::string TGnrData::AlterText(const std::string& clause) const {
    return "ALTER SEQUENCE " + ObjFullName() + clause;
}

namespace {

/// The value type, bigint when none was read.
std::string valueType(const TGnrData& g) {
    return g.SeqTypeText.empty() ? std::string("bigint") : g.SeqTypeText;
}

std::int64_t typeMax(const TGnrData& g) {
    const std::string t = valueType(g);
    if (t == "smallint") return INT16_MAX;
    if (t == "integer") return INT32_MAX;
    return INT64_MAX;
}

std::int64_t typeMin(const TGnrData& g) {
    const std::string t = valueType(g);
    if (t == "smallint") return INT16_MIN;
    if (t == "integer") return INT32_MIN;
    return INT64_MIN;
}

/// The bounds NO MINVALUE / NO MAXVALUE give: by the type and the direction of the increment.
std::int64_t defaultMin(const TGnrData& g) {
    return g.IncrementValue < 0 ? typeMin(g) : 1;
}

std::int64_t defaultMax(const TGnrData& g) {
    return g.IncrementValue < 0 ? -1 : typeMax(g);
}

} // namespace

std::vector<std::string> TGnrData::AlterDefs(const TGnrData& twin) const {
    // Only clauses PostgreSQL knows: ordering does not exist there, and a sequence without a
    // cache is one that caches a single value.
    std::vector<std::string> r;
    if (!IncrementBy.empty() && IncrementBy != twin.IncrementBy)
        r.push_back(AlterText(" increment by " + IncrementBy));
    // Type, minimum and maximum go in one statement: the server checks the new range against
    // the type and the current value together. A type change resets bounds that were the old
    // type's defaults, so both bounds are then written.
    const bool typeChanged = valueType(*this) != valueType(twin);
    const bool minChanged = typeChanged || MinValueNum != twin.MinValueNum;
    const bool maxChanged =
        typeChanged || MaxValueNum != twin.MaxValueNum || (!fMaxValue.empty() && fMaxValue != twin.fMaxValue);
    std::string range;
    if (typeChanged) range += " as " + valueType(*this);
    if (minChanged)
        range +=
            MinValueNum == defaultMin(*this) ? " no minvalue" : " minvalue " + std::to_string(MinValueNum);
    if (maxChanged) {
        if (MaxValueNum != twin.MaxValueNum || typeChanged)
            range += MaxValueNum == defaultMax(*this) ? " no maxvalue"
                                                      : " maxvalue " + std::to_string(MaxValueNum);
        else
            range += " maxvalue " + fMaxValue;
    }
    // The start value goes with the range: the server checks it against the new bounds. It
    // only decides where a restart begins; the current value is not touched.
    if (StartValue != twin.StartValue) range += " start with " + std::to_string(StartValue);
    if (!range.empty()) r.push_back(AlterText(range));
    if (Cycle != twin.Cycle) r.push_back(AlterText(Cycle ? " cycle" : " no cycle"));
    if (fNoCache && !twin.fNoCache)
        r.push_back(AlterText(" cache 1"));
    else if (!fCache.empty() && fCache != twin.fCache)
        r.push_back(AlterText(" cache " + fCache));
    return r;
}

} // namespace qav::structure

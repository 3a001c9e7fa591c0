/*
 * Provides the common base of catalog readers: binding to a structure, routing progress, log and
 * error messages to optional callbacks, and the name filter that objects pass before being filed.
 * SetDBStructure registers this reader as the structure's extractor and subscribes to its
 * destruction; unbindStructure undoes both, and the destructor calls it so the structure is not
 * left pointing at this reader. AddObj runs AcceptObjName, whose include and exclude patterns come
 * from SetIncludeObjsNames and SetExcludeObjsNames, before handing the object to the structure's
 * container.
 */
#include "extract/custom_extract.h"

#include <algorithm>

#include "structure/custom_objs.h"
#include "structure/db_obj.h"
#include "structure/db_structure.h"
#include "structure/text_trim.h"

namespace qav::extract {

using structure::TCmpObjType;
using structure::TDbObject;

namespace {

/// One entry per line of @p text (CR LF, LF or CR); the whole text is trimmed first.
std::vector<std::string> patternLines(const std::string& text) {
    std::vector<std::string> lines;
    const std::string t = structure::trimmedText(text);
    std::size_t start = 0;
    // Trimming removes leading and trailing blank lines, but an empty line inside gives an empty
    // entry, e.g. "a\r\n\r\nb" gives "a", "", "b"; NamePatternMatches rejects empty entries.
    while (start < t.size()) {
        std::size_t end = t.find_first_of("\r\n", start);
        if (end == std::string::npos) end = t.size();
        lines.push_back(t.substr(start, end - start));
        // CR LF is consumed as one break, so it does not leave an extra empty entry.
        if (end < t.size() && t[end] == '\r' && end + 1 < t.size() && t[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return lines;
}

/// Kinds that a structure's db_prefix applies to.
bool prefixedKind(TDbObject k) {
    switch (k) {
    case TDbObject::dboTable:
    case TDbObject::dboProcedure:
    case TDbObject::dboFunction:
    case TDbObject::dboException:
    case TDbObject::dboDomain:
    case TDbObject::dboView:
    case TDbObject::dboGenerator:
    case TDbObject::dboEvent:
        return true;
    default:
        return false;
    }
}

} // namespace

TCustomExtract::TCustomExtract() = default;

TCustomExtract::~TCustomExtract() {
    unbindStructure();
}

void TCustomExtract::unbindStructure() {
    if (!fStructure) return;
    // The extractor and accept handler are cleared only when this reader still owns them, so a
    // reader bound later is left untouched.
    if (fStructure->Extractor() == this) {
        fStructure->SetExtractor(nullptr);
        if (fStructure->Objs()) fStructure->Objs()->OnAccept_Obj = nullptr;
    }
    if (fStructureNotification != 0) fStructure->RemoveFreeNotification(fStructureNotification);
    fStructureNotification = 0;
    fStructure = nullptr;
}

void TCustomExtract::SetDBStructure(structure::TCustomDBStructure* value) {
    if (value == fStructure) return;
    unbindStructure();
    fStructure = value;
    if (!fStructure) return;
    // When the structure is destroyed first, the callback clears the pointer so later unbinding
    // does not touch the freed structure.
    fStructureNotification = fStructure->AddFreeNotification([this](structure::TCustomDBStructure*) {
        fStructure = nullptr;
        fStructureNotification = 0;
    });
    fStructure->SetExtractor(this);
    // The container asks this handler after the name test; it leaves the verdict as it is.
    if (fStructure->Objs()) fStructure->Objs()->OnAccept_Obj = [](const void*, structure::TDbObj*, bool&) {};
}

void TCustomExtract::DoProgress(int Value, int MaxValue) {
    if (OnProgressUpdate) OnProgressUpdate(this, Value, MaxValue);
}

void TCustomExtract::DoProgressEx(bool Detailed, const std::string& aText, int Value, int MaxValue) {
    if (OnProgressUpdateEx) OnProgressUpdateEx(this, Detailed, aText, Value, MaxValue);
}

void TCustomExtract::DoDebugMessage(const std::string& aText) {
    if (OnDebugMessage) OnDebugMessage(this, aText);
}

void TCustomExtract::DoLogNextLine(const std::string& aText) {
    if (OnLogNextLine) OnLogNextLine(this, aText);
}

void TCustomExtract::LogDefinedSQLVersion() {
    if (!fStructure || !fStructure->Objs()) return;
    const std::string version = fStructure->Objs()->DefinedSQLVersion();
    if (!version.empty()) DoLogNextLine(version);
}

void TCustomExtract::DoErrorMessage(const std::string& ErrMsg) {
    // Without a handler the message goes to a message box; either way it is recorded in fMsgMngr
    // below.
    if (OnErrorMessage)
        OnErrorMessage(this, ErrMsg);
    else
        structure::ShowMessageBox(ErrMsg);
    fMsgMngr.AddMsg(ErrMsg, structure::TMsgType::mt_Err);
}

bool TCustomExtract::ExtractDatabase() {
    fMsgMngr.Clear();
    return false;
}

bool TCustomExtract::NamePatternMatches(const std::string& entry, const std::string& name) {
    std::string pattern = entry;
    // '*' and '%' are treated alike; the entry needs exactly one wildcard and at least one other
    // character, so "%", "a%b%" and a plain name without wildcard never match.
    std::replace(pattern.begin(), pattern.end(), '*', '%');
    if (pattern.size() < 2 || std::count(pattern.begin(), pattern.end(), '%') != 1) return false;
    // "emp*" matches "employee"; "*_log" matches "audit_log"; a wildcard in the middle, as in
    // "a*b", matches nothing.
    if (pattern.back() == '%')
        return name.starts_with(std::string_view(pattern).substr(0, pattern.size() - 1));
    if (pattern.front() == '%') return name.ends_with(std::string_view(pattern).substr(1));
    return false;
}

bool TCustomExtract::AcceptObjName(const std::string& aObjName, structure::TDbObject aObjType) {
    auto matches = [&](const std::vector<std::string>& entries) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const std::string& e) { return NamePatternMatches(e, aObjName); });
    };
    const bool excluded = matches(fExclObjsNames);
    const bool included = fInclObjsNames.empty() || matches(fInclObjsNames);
    // Exclusion wins over inclusion, and an empty include list admits every name not excluded.
    bool accept = included && !excluded;

    // The prefix test applies only to the listed kinds and only while the name is still accepted.
    if (accept && fStructure && !fStructure->db_prefix().empty() && prefixedKind(aObjType))
        accept = aObjName.starts_with(fStructure->db_prefix());

    // The handler receives the verdict by reference and may overturn it either way.
    if (OnAcceptObj) OnAcceptObj(this, aObjName, aObjType, accept);
    return accept;
}

structure::TDbObj* TCustomExtract::AddObj(std::unique_ptr<structure::TDbObj> aObj) {
    // On every null return the unique_ptr still owns the object and frees it when the function
    // returns.
    if (!aObj || !fStructure || !fStructure->Objs()) return nullptr;
    if (!AcceptObjName(aObj->ObjName(), aObj->ObjType())) return nullptr;
    return fStructure->Objs()->AddObj(std::move(aObj));
}

void TCustomExtract::SetIncludeObjsNames(const std::string& text) {
    // The new list replaces the previous patterns rather than adding to them.
    fInclObjsNames = patternLines(text);
}

void TCustomExtract::SetExcludeObjsNames(const std::string& text) {
    fExclObjsNames = patternLines(text);
}

structure::TCmpObjSetType installerCompareObjects() {
    return {TCmpObjType::coDomain,     TCmpObjType::coGenerator, TCmpObjType::coException,
            TCmpObjType::coTable,      TCmpObjType::coView,      TCmpObjType::coIndex,
            TCmpObjType::coRole,       TCmpObjType::coGrant,     TCmpObjType::coRoleGrant,
            TCmpObjType::coUserGrant,  TCmpObjType::coObjGrant,  TCmpObjType::coPrimaryKey,
            TCmpObjType::coForeignKey, TCmpObjType::coUnique,    TCmpObjType::coCheck,
            TCmpObjType::coDefault,    TCmpObjType::coCtrDefault};
}

} // namespace qav::extract

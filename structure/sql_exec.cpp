/*
 * Implements the base script holder that generators append statements to. Add splits the text into
 * lines and stamps the statement with its type, object, current schema and terminator.
 * OnStatementCreate may supply the statement object and OnStatementAdd may veto it; an accepted
 * one is appended to StatSeq and advances Line. Errors and warnings go to the event handlers, or
 * to the message box when no error handler is set, and are recorded in the message manager.
 * AddComment, AddReConnect and GetScript do nothing at this level.
 */
#include "structure/sql_exec.h"

#include <algorithm>

#include "structure/db_obj.h"
#include "structure/encoding.h"
#include "structure/kinds/fld_data.h"

namespace qav::structure {

namespace {

// Splits statement text into lines at CR LF, lone CR and lone LF; a final line break does not
// open an empty last line (so "a\r\n" is one line and "\r\n" is one empty line).
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    // Set while the current line holds unsaved characters, so a trailing break adds no empty line:
    // "a\nb" gives "a","b" and "a\n" gives only "a"; empty text gives no lines.
    bool pending = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(current));
            current.clear();
            pending = false;
            // Consumes the LF of a CR LF pair, otherwise "\r\n" would count as two breaks and give
            // two lines.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            continue;
        }
        current += c;
        pending = true;
    }
    if (pending) lines.push_back(std::move(current));
    return lines;
}

// Statement types whose presence marks the script as an update script (fIsUpdate); others such as
// stConnect, stComment, stSelect or st_Commit leave the flag as it is.
bool makesUpdateScript(TStatType t) {
    switch (t) {
    case TStatType::stStatement:
    case TStatType::stProcedure:
    case TStatType::stTrigger:
    case TStatType::stDescription:
    case TStatType::stInsert:
    case TStatType::stUpdate:
    case TStatType::stDelete:
        return true;
    default:
        return false;
    }
}

} // namespace

TCustomSQLExec::TCustomSQLExec() = default;
TCustomSQLExec::~TCustomSQLExec() = default;

void TCustomSQLExec::DoLogNextLine(const std::string& text) {
    if (OnLogNextLine) OnLogNextLine(this, text);
}

void TCustomSQLExec::DoProgressUpdate(int value, int maxValue) {
    if (OnProgressUpdate) OnProgressUpdate(this, value, maxValue);
}

void TCustomSQLExec::DoErrorMessage(const std::string& errText) {
    if (OnErrorMessage)
        OnErrorMessage(this, errText);
    else
        ShowMessageBox(errText);
    // Counted whether a handler took the message or the message box showed it.
    ++fErrors;
}

void TCustomSQLExec::DoStatementAdd(TStatement* st, bool& accept) {
    if (OnStatementAdd) OnStatementAdd(st, accept);
}

std::unique_ptr<TStatement> TCustomSQLExec::DoStatementCreate() {
    std::unique_ptr<TStatement> st;
    if (OnStatementCreate) OnStatementCreate(this, st);
    // A handler may hand back its own subclass; when it leaves the pointer empty a plain
    // TStatement is made. The back-pointer is then set in either case.
    if (!st) st = std::make_unique<TStatement>(this);
    st->fSQLExec = this;
    return st;
}

std::string TCustomSQLExec::DialectTerm() const {
    return dbStatementTerm(fDatabaseType);
}

TStatement* TCustomSQLExec::Add(const std::string& aText, TStatType aTyp, const std::string& aObjName,
                                TDbObject aObjType, TDbOperation aOperation, const std::string& aOwnName,
                                const std::string& aTerm) {
    // Empty text is dropped except for comments, which may be empty separator lines.
    if (aText.empty() && aTyp != TStatType::stComment) return nullptr;
    auto st = DoStatementCreate();
    st->Text = splitLines(aText);
    st->Typ = aTyp;
    st->ObjName = aObjName;
    st->OwnName = aOwnName;
    st->ObjType = aObjType;
    st->Operation = aOperation;
    st->Shema = fCurrentSchema; // the schema the script stands in; drops label their own
    st->Len = static_cast<int>(st->Text.size());
    // An explicit terminator wins; otherwise non-comments get the dialect's and comments get none.
    if (!aTerm.empty())
        st->Term = aTerm;
    else if (aTyp != TStatType::stComment)
        st->Term = DialectTerm();

    bool accept = true;
    DoStatementAdd(st.get(), accept);
    if (!accept) return nullptr;
    // Only accepted statements move Line, by their line count plus one: "a\nb" gives Len 2 and
    // Line += 3. A refused statement is destroyed here when st goes out of scope.
    Line += st->Len + 1;
    if (makesUpdateScript(aTyp)) fIsUpdate = true;
    StatSeq.push_back(std::move(st));
    return StatSeq.back().get();
}

TStatement* TCustomSQLExec::AddComment(const std::string&) {
    return nullptr;
}

TStatement* TCustomSQLExec::AddReConnect() {
    return nullptr;
}

TStatement* TCustomSQLExec::AddDescription(TDbObj* dbObj) {
    if (!dbObj) return nullptr;
    std::string ownName;
    // Fields and parameters carry their owner's name, but only when the owner is a table, view or
    // procedure.
    if (dbObj->ObjType() == TDbObject::dboField || dbObj->ObjType() == TDbObject::dboParam) {
        if (const auto* fld = dynamic_cast<const TFldData*>(dbObj); fld && fld->OwnObj) {
            const auto ownKind = fld->OwnObj->ObjType();
            if (ownKind == TDbObject::dboTable || ownKind == TDbObject::dboView ||
                ownKind == TDbObject::dboProcedure)
                ownName = fld->OwnObj->ObjName();
        }
    }
    auto* st = Add(dbObj->DescriptionDef(), TStatType::stDescription, dbObj->ObjName(), dbObj->ObjType(),
                   TDbOperation::odbDescription, ownName, {});
    // Description is copied only when Add accepted the statement; empty DescriptionDef text yields
    // nullptr.
    if (st) st->Description = dbObj->Description();
    return st;
}

void TCustomSQLExec::Clear() {
    StatSeq.clear();
    Line = 0;
    // fErrors and the message manager keep their contents.
    fIsUpdate = false;
}

void TCustomSQLExec::Delete(int index) {
    // Out-of-range indexes are ignored; Line is not reduced for the removed statement.
    if (index < 0 || index >= StatementsCount()) return;
    StatSeq.erase(StatSeq.begin() + index);
}

void TCustomSQLExec::GetScript(std::vector<std::string>&, bool) {}

// Compares by pointer identity; -1 when the statement is not held here.
int TCustomSQLExec::IndexOf(const TStatement* st) const {
    for (std::size_t i = 0; i < StatSeq.size(); ++i)
        if (StatSeq[i].get() == st) return static_cast<int>(i);
    return -1;
}

void TCustomSQLExec::SelectAll(bool aSelect) {
    for (auto& st : StatSeq)
        st->Select = aSelect;
}

void TCustomSQLExec::DoMsgErr(const std::string& aText, TDbObj* aObj) {
    DoErrorMessage(aText);
    fMsgMngr.AddMsg(aText, TMsgType::mt_Err, aObj);
}

// Warnings are logged only, so unlike DoMsgErr they do not raise fErrors.
void TCustomSQLExec::DoMsgWrn(const std::string& aText, TDbObj* aObj) {
    DoLogNextLine("Warning: " + aText);
    fMsgMngr.AddMsg(aText, TMsgType::mt_Wrn, aObj);
}

} // namespace qav::structure

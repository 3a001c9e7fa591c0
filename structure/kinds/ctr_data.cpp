#include "structure/kinds/ctr_data.h"

#include <utility>

#include "structure/depend_obj.h"
#include "structure/kinds/tbl_data.h"
#include "structure/quoting.h"

namespace qav::structure {
namespace {

/// Position of the parenthesis that closes the one at @p open, or npos. Quoted strings and
/// quoted identifiers are skipped (a doubled quote reads as two quoted pieces, which skips the
/// same way).
std::size_t closingParen(const std::string& text, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            const std::size_t close = text.find(c, i + 1);
            if (close == std::string::npos) return std::string::npos;
            i = close;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return i;
        }
    }
    return std::string::npos;
}

const char* udActionText(TUDAction a) {
    switch (a) {
    case TUDAction::udaRestrict:
        return "RESTRICT";
    case TUDAction::udaCascade:
        return "CASCADE";
    case TUDAction::udaDefault:
        return "SET DEFAULT";
    case TUDAction::udaNull:
        return "SET NULL";
    default:
        return "NO ACTION";
    }
}

template <class L> std::string joinQuoted(const TDbObj& obj, const L& list) {
    std::string r;
    for (const auto& e : list) {
        if (!r.empty()) r += ", ";
        r += obj.QuoteIdent(e.Name);
    }
    return r;
}

} // namespace

std::string pgParenthesised(const std::string& text) {
    if (!text.empty() && text.front() == '(' && closingParen(text, 0) == text.size() - 1) return text;
    return "(" + text + ")";
}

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
    if (fObjName.empty()) {
        // A constraint left NOT VALID is still the same constraint: the mark is no part of its key.
        const bool notValid = NotValid;
        NotValid = false;
        std::string key = Def();
        NotValid = notValid;
        return key;
    }
    std::string key = fTblName.empty() ? fObjName : fTblName + "." + fObjName;
    return fSchema.empty() ? key : fSchema + "." + key;
}

bool TCtrData::PgCheckSysName() {
    if (fObjName.empty() || fCtType == TConstraintType::ctUnique) return false;
    // The names the server gives these constraints when none is given.
    std::string first;
    switch (fCtType) {
    case TConstraintType::ctFKey: {
        // The server names a foreign key after its columns, joined by "_".
        std::string columns;
        for (const auto& f : Flds)
            columns += (columns.empty() ? "" : "_") + f.Name;
        first = pgObjectName(fTblName, columns, "fkey");
        break;
    }
    case TConstraintType::ctPKey:
        first = pgObjectName(fTblName, "", "pkey");
        break;
    case TConstraintType::ctCheck:
        first = pgObjectName(fTblName, "", "check");
        break;
    default:
        return false;
    }
    if (fObjName != first) return false;
    SysName = fObjName;
    fObjName.clear();
    return true;
}

std::string TCtrData::ConstraintDef(bool /*ForField*/) {
    std::string r;
    if (!fObjName.empty()) r = "CONSTRAINT " + QuoteIdent(fObjName) + " ";
    switch (fCtType) {
    case TConstraintType::ctFKey: {
        // The referenced table may live in another schema than the constraint.
        const std::string& refSchema = fRefSchema.empty() ? fSchema : fRefSchema;
        r += "FOREIGN KEY (" + GetFieldsSeq() + ") REFERENCES ";
        if (!refSchema.empty()) r += QuoteIdent(refSchema) + ".";
        r += QuoteIdent(fRefTblName);
        if (!RefFlds.Empty()) r += " (" + GetRefFldsSeq() + ")";
        if (Match == TMatchAction::maFull) r += " MATCH FULL";
        if (Match == TMatchAction::maPartial) r += " MATCH PARTIAL";
        if (OnUpdate != TUDAction::udaNoAction) r += std::string(" ON UPDATE ") + udActionText(OnUpdate);
        if (OnDelete != TUDAction::udaNoAction) r += std::string(" ON DELETE ") + udActionText(OnDelete);
        if (NotForReplication) r += " NOT FOR REPLICATION";
        if (const std::string& idx = std::as_const(*this).Other().UsingIndex; !idx.empty()) r += " " + idx;
        if (CheckOnCommit) r += " CHECK ON COMMIT";
        break;
    }
    case TConstraintType::ctCheck:
        r += "CHECK";
        if (NotForReplication) r += " NOT FOR REPLICATION";
        r += pgParenthesised(Body());
        if (NoInherit) r += " NO INHERIT";
        break;
    case TConstraintType::ctPKey:
    case TConstraintType::ctUnique:
        // The server's text of a key read from the catalog holds what the key columns do not:
        // INCLUDE columns, NULLS NOT DISTINCT, index parameters, DEFERRABLE, and an exclusion
        // constraint's operators.
        if (!ServerDef.empty()) {
            r += ServerDef;
            break;
        }
        r += fCtType == TConstraintType::ctPKey ? "PRIMARY KEY (" : "UNIQUE (";
        r += GetFieldsSeq() + ")";
        if (const std::string& idx = std::as_const(*this).Other().UsingIndex; !idx.empty()) r += " " + idx;
        break;
    default:
        break;
    }
    if (DeferrableInitiallyDeferred) r += "\r\nDEFERRABLE INITIALLY DEFERRED";
    if (Deferrable) r += " DEFERRABLE";
    if (InitiallyDeferred) r += " INITIALLY DEFERRED";
    // The storage clause belongs to another family and is always empty here.
    if (NotValid && (fCtType == TConstraintType::ctFKey || fCtType == TConstraintType::ctCheck))
        r += " NOT VALID";
    return r;
}

std::string TCtrData::Def() {
    std::string r = "ALTER TABLE ";
    if (!fSchema.empty()) r += QuoteIdent(fSchema) + ".";
    return r + QuoteIdent(fTblName) + " ADD " + ConstraintDef(false);
}

std::string TCtrData::DropDef() {
    const std::string& name = fObjName.empty() ? SysName : fObjName;
    if (name.empty()) return "/* drop constraint: " + commentSafe(Def()) + " */\r\n";
    std::string r = "ALTER TABLE ";
    if (!fSchema.empty()) r += QuoteIdent(fSchema) + ".";
    return r + QuoteIdent(fTblName) + " DROP CONSTRAINT " + QuoteIdent(name);
}

void TCtrData::DoBeforeCreate() {
    // Only what the constraint sits on is created first; a referenced key is created by its own
    // group, which runs before the foreign keys.
    for (std::size_t i = 0; i < fUseOf.size(); ++i) {
        TDbObj* obj = fUseOf[i]->Obj;
        if (!obj || obj->ObjCreated()) continue;
        const auto* fld = dynamic_cast<const TFldData*>(obj);
        if (dynamic_cast<TTblData*>(obj) || (fld && dynamic_cast<const TTblData*>(fld->OwnObj)))
            obj->CreateDependDef();
    }
}

void TCtrData::DoBeforeDrop() {
    if (fCtType != TConstraintType::ctPKey && fCtType != TConstraintType::ctUnique) return;
    for (std::size_t i = 0; i < fUseIn.size(); ++i) {
        auto* user = dynamic_cast<TCtrData*>(fUseIn[i]->Obj);
        if (user && user != this && user->ctType() == TConstraintType::ctFKey) user->DropDependDef();
    }
}

std::string TCtrData::GetFieldsSeq() const {
    return joinQuoted(*this, Flds);
}

std::string TCtrData::GetRefFldsSeq() const {
    return joinQuoted(*this, RefFlds);
}

} // namespace qav::structure

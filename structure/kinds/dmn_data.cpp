/*
 * Builds the statements that create and drop a domain or a user-defined type, and orders its
 * dependencies. Def writes CREATE DOMAIN from the base column fData, or from a copy of it when the
 * full type text or several checks must appear. For a type it writes CREATE TYPE with composite
 * columns, enumeration labels or base-type options. CheckList joins the reader's Checks with
 * fData's single check, and AlterCheckDefs pairs two such lists by condition text into DROP and
 * ADD statements. DoBeforeCreate creates the domains and types this one is built on first;
 * DoBeforeDrop drops the domains and views that use it.
 */
#include "structure/kinds/dmn_data.h"

#include "structure/custom_objs.h"
#include "structure/depend_obj.h"
#include "structure/kinds/ctr_data.h"
#include "structure/kinds/fld_data.h"
#include "structure/kinds/viw_data.h"
#include "structure/objs.h"
#include "structure/quoting.h"

namespace qav::structure {
namespace {

// Only A–Z change, so any other byte, non-ASCII included, passes through and the result does not
// depend on the locale.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

/// "CHECK" followed by one balanced parenthesised condition.
std::string checkClause(const std::string& cond) {
    return "CHECK" + pgParenthesised(cond);
}

} // namespace

TDmnData::TDmnData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    // The base column gets this domain as its owner, so the column's OwnObj is the domain itself.
    fData = std::make_unique<TFldData>(aObjs, this);
    fObjType = TDbObject::dboDomain;
    // PGType starts false, so a new object is a domain until a reader marks it as a type.
    PGOptions = std::make_unique<TPGTypeOptions>();
    PGOptions->dmnData = this;
}

TDmnData::~TDmnData() = default;

// Applies only when fData's check name equals the name pgObjectName builds for this domain. The
// name moves to SysName and is cleared, so the column text then writes no CONSTRAINT clause.
// Returns false and changes nothing when there is no fData, the name is empty or the name differs.
bool TDmnData::PgCheckSysName() {
    if (!fData || fData->CtrName().empty() || fData->CtrName() != pgObjectName(fObjName, "", "check"))
        return false;
    SysName = fData->CtrName();
    fData->SetCtrName({});
    return true;
}

// ---- checks ----

std::vector<TDmnCheck> TDmnData::CheckList() const {
    // The reader's full list wins; fData's one check is only the fallback.
    if (!Checks.empty()) return Checks;
    if (!fData || fData->CheckDef().empty()) return {};
    // An empty constraint name falls back to SysName, where PgCheckSysName keeps a generated name.
    return {TDmnCheck{fData->CtrName().empty() ? SysName : fData->CtrName(), fData->CheckDef()}};
}

std::string TDmnData::CheckName(const TDmnCheck& check) const {
    return check.Name.empty() ? pgObjectName(fObjName, "", "check") : check.Name;
}

// Each twin check matches at most once and by exact text, so duplicates pair one to one. Example:
// mine {A, A, B}, theirs {A, C}. The first A takes theirs[0]; the second A and B go to toAdd; C
// stays unmatched. The result is DROP C, then ADD A and ADD B.
std::vector<std::string> TDmnData::AlterCheckDefs(const TDmnData& twin) const {
    const std::vector<TDmnCheck> mine = CheckList();
    const std::vector<TDmnCheck> theirs = twin.CheckList();
    std::vector<bool> matched(theirs.size(), false);
    std::vector<const TDmnCheck*> toAdd;
    for (const TDmnCheck& m : mine) {
        bool found = false;
        for (std::size_t i = 0; i < theirs.size() && !found; ++i) {
            if (!matched[i] && theirs[i].Expr == m.Expr) {
                matched[i] = true;
                found = true;
            }
        }
        // The pointers point into mine, a local that lives until the return.
        if (!found) toAdd.push_back(&m);
    }

    const std::string head = "ALTER DOMAIN " + ObjFullName();
    std::vector<std::string> r;
    // Drops come before adds, so a name freed by a drop can be taken by an added check.
    for (std::size_t i = 0; i < theirs.size(); ++i)
        if (!matched[i]) r.push_back(head + " DROP CONSTRAINT " + QuoteIdent(twin.CheckName(theirs[i])));
    for (const TDmnCheck* m : toAdd) {
        // A generated name stays generated; a name of the master's own is kept.
        const bool generated = m->Name.empty() || m->Name == pgObjectName(fObjName, "", "check");
        r.push_back(head + " ADD " + (generated ? std::string() : "CONSTRAINT " + QuoteIdent(m->Name) + " ") +
                    checkClause(m->Expr));
    }
    return r;
}

// ---- statement texts ----

std::string TDmnData::Def() {
    if (!IsType()) {
        std::string r = "CREATE DOMAIN " + ObjFullName() + " ";
        // A base type outside the type mapping keeps its modifier ("bit varying(5)"), and a
        // domain with several checks writes them all; both through a copy of the base column.
        const bool fullTypeText = fData->FieldType == TDBFieldType::iftDomain && !fData->TypeText.empty() &&
                                  fData->TypeText != fData->TypeRef();
        // With neither case, fData's own text already holds the type, nullability, default and at
        // most one check.
        if (!fullTypeText && Checks.size() <= 1) return r + fData->Def();

        // A copy, so that fData keeps its own reference, bounds and check.
        TFldData base(fObjs, this);
        base.Assign(*fData);
        if (fullTypeText) {
            base.SetTypeRef(fData->TypeText);
            // Bounds are cleared so TypeDef appends none after the full type text.
            base.SetArrayBounds({});
        }
        if (Checks.size() <= 1) return r + base.Def();
        // The copy's single check is cleared so that only the loop below writes checks, in Checks
        // order.
        base.SetCheckDef({});
        base.SetCtrName({});
        r += base.Def();
        for (const TDmnCheck& c : Checks) {
            // Generated names are left out so the server names those checks again.
            if (!c.Name.empty() && c.Name != pgObjectName(fObjName, "", "check"))
                r += " CONSTRAINT " + QuoteIdent(c.Name);
            r += " " + checkClause(c.Expr);
        }
        return r;
    }

    std::string r = "CREATE TYPE " + ObjFullName();
    const TPGTypeOptions& o = *PGOptions;
    // The composite column list takes precedence over the enumeration labels and the base options.
    if (!o.Flds.Empty()) {
        r += " AS (\r\n";
        for (int i = 0; i < o.Flds.Count(); ++i) {
            if (i > 0) r += ",\r\n";
            r += o.Flds.Objects(i)->Def();
        }
        return r + ")";
    }
    if (TypType == 'e') {
        r += " AS ENUM (";
        for (std::size_t i = 0; i < fData->EnumValues().size(); ++i) {
            if (i > 0) r += ", ";
            r += sqlStringLiteral(fData->EnumValues()[i], DatabaseType());
        }
        return r + ")";
    }

    // Each clause ends with ",\r\n"; the resize below strips the last three characters. With no
    // options set, the text ends in "(\r\n)".
    std::string list;
    const auto clause = [&list](const std::string& text) { list += text + ",\r\n"; };
    if (!o.Input.empty()) clause("INPUT = " + QuoteIdent(o.Input));
    if (!o.Output.empty()) clause("OUTPUT = " + QuoteIdent(o.Output));
    if (!o.Receive.empty()) clause("RECEIVE = " + QuoteIdent(o.Receive));
    if (!o.Send.empty()) clause("SEND = " + QuoteIdent(o.Send));
    if (!o.Analyze.empty()) clause("ANALYZE = " + QuoteIdent(o.Analyze));
    // -1 means not given; 0 is written.
    if (o.InternalLength >= 0) clause("INTERNALLENGTH = " + std::to_string(o.InternalLength));
    if (o.ExternalLength >= 0) clause("EXTERNALLENGTH = " + std::to_string(o.ExternalLength));
    if (o.PassedByValue) clause("PASSEDBYVALUE");
    // Alignment starts as iftInt4 in the options, so "ALIGNMENT = int4" appears unless a reader
    // set iftUnknown.
    if (o.Alignment != TDBFieldType::iftUnknown)
        clause("ALIGNMENT = " + lowerAscii(DBFieldTypeName(o.Alignment)));
    if (!o.Storage.empty()) clause("STORAGE = " + o.Storage);
    // The default is a constant of the type: written as a string literal, like the delimiter.
    if (!o.Default.empty()) clause("DEFAULT = " + sqlStringLiteral(o.Default, DatabaseType()));
    if (o.Element) clause("ELEMENT = " + o.Element->Def());
    if (!o.Delimiter.empty()) clause("DELIMITER = " + sqlStringLiteral(o.Delimiter, DatabaseType()));
    if (list.size() >= 3) list.resize(list.size() - 3);
    return r + "(\r\n" + list + ")";
}

std::string TDmnData::DropDef() {
    return (IsType() ? "DROP TYPE " : "DROP DOMAIN ") + ObjFullName();
}

// ---- dependency steps ----

void TDmnData::DoBeforeCreate() {
    TDbObj::DoBeforeCreate();
    // Links to other domains are deactivated before the call, so each is followed only once.
    for (auto& e : fUseOf) {
        if (!e->Active || !dynamic_cast<TDmnData*>(e->Obj)) continue;
        e->Active = false;
        if (e->Obj != this) e->Obj->CreateDependDef();
    }

    // The readers record no links between types: the type references of the base column,
    // the composite columns and the element name the domains and types to create first.
    auto* master = dynamic_cast<TObjs*>(fObjs ? fObjs->ObjsMaster() : nullptr);
    if (!master) return;
    const auto createUsed = [this, master](const TFldData* fld) {
        if (!fld || fld->FieldType != TDBFieldType::iftDomain) return;
        TDmnData* used = nullptr;
        // Keys are tried in order and the first hit wins. Example: a column of domain Status in a
        // domain of schema app tries "Status", then the qualified reference key (empty and skipped
        // for an unqualified reference), then "app.Status", then "public.Status".
        for (const std::string& key :
             {fld->DomainName(), typeRefKey(fld->TypeRef()), fSchema + "." + fld->DomainName(),
              std::string("public.") + fld->DomainName()}) {
            if (!key.empty() && (used = master->GetDomain(key)) != nullptr) break;
        }
        // Skipping itself and already-created objects keeps the creation chain from looping.
        if (used && used != this && !used->ObjCreated()) used->CreateDependDef();
    };
    createUsed(fData.get());
    for (const auto& f : PGOptions->Flds)
        createUsed(f.Obj.get());
    createUsed(PGOptions->Element.get());
}

void TDmnData::DoBeforeDrop() {
    TDbObj::DoBeforeDrop();
    // Domains and views that use this one are dropped whole. Columns only run their own drop
    // preparation, so what depends on them goes, but the column stays.
    for (std::size_t i = 0; i < fUseIn.size(); ++i) {
        TDependObj* e = fUseIn[i].get();
        TDbObj* user = e->Obj;
        if (!e->Active || !user || user == this) continue;
        if (dynamic_cast<TDmnData*>(user) || dynamic_cast<TViwData*>(user)) {
            e->Active = false;
            user->DropDependDef();
        } else if (dynamic_cast<TFldData*>(user)) {
            user->DoBeforeDrop();
        }
    }
}

} // namespace qav::structure

// Domain and type changes beyond the checks: nullability and default of a domain, a new base
// type (the domain is made again and its columns moved), attributes of a composite type.

#include <string>
#include <vector>

#include "compare/comparer.h"
#include "structure/custom_objs.h"
#include "structure/kinds/ctr_data.h"
#include "structure/kinds/dmn_data.h"
#include "structure/kinds/fld_data.h"
#include "structure/kinds/tbl_data.h"
#include "structure/kinds/viw_data.h"
#include "structure/sql_exec.h"

namespace qav::compare {

using structure::TDbObject;
using structure::TDbOperation;
using structure::TDmnData;
using structure::TFldData;
using structure::TStatType;

namespace {

/// A type as the server prints it (format_type, names qualified), else the mapped type.
std::string typeText(const TFldData& f) {
    return f.TypeText.empty() ? f.FieldTypeDef() : f.TypeText;
}

void addAlter(TDBComparer& cmp, const TDmnData& dmn, const std::string& text) {
    if (auto* st = cmp.SQLExec()->Add(text, TStatType::stStatement, dmn.ObjName(), TDbObject::dboDomain,
                                      TDbOperation::odbAlter))
        st->Shema = dmn.Schema();
}

/// The columns of the target's tables whose type is @p dmn (or an array of it).
std::vector<TFldData*> tableColumnsOf(structure::TCustomObjs& objs, const TDmnData& dmn) {
    std::vector<TFldData*> r;
    for (const auto& entry : objs.Tbl)
        if (auto* tbl = dynamic_cast<structure::TTblData*>(entry.Obj.get()))
            for (const auto& col : tbl->Flds)
                if (col.Obj && col.Obj->GetDmnData() == &dmn) r.push_back(col.Obj.get());
    return r;
}

/// "schema.name" of the owner of @p f and the column name, for messages.
std::string columnLabel(const TFldData& f) {
    const std::string owner = f.OwnObj ? f.OwnObj->Schema() + "." + f.OwnObj->ObjName() : f.OwnName;
    return owner + "." + f.ObjName();
}

/// Domains and types of the target built on @p dmn, each as "domain s.n" or "type s.n".
std::vector<std::string> typeUsers(structure::TCustomObjs& objs, const TDmnData& dmn) {
    std::vector<std::string> r;
    for (const auto& entry : objs.Dmn) {
        auto* other = dynamic_cast<TDmnData*>(entry.Obj.get());
        if (!other || other == &dmn) continue;
        bool uses = other->fData && other->fData->GetDmnData() == &dmn;
        for (const auto& attr : other->PGOptions->Flds)
            uses = uses || (attr.Obj && attr.Obj->GetDmnData() == &dmn);
        uses = uses || (other->PGOptions->Element && other->PGOptions->Element->GetDmnData() == &dmn);
        if (uses) r.push_back((other->IsType() ? "type " : "domain ") + other->ObjFullName());
    }
    return r;
}

std::string joined(const std::vector<std::string>& items) {
    std::string r;
    for (const auto& i : items)
        r += (r.empty() ? "" : ", ") + i;
    return r;
}

/// "$qav$", or a tag with a number that @p body does not hold.
std::string dollarTag(const std::string& body) {
    std::string tag = "$qav$";
    for (int i = 1; body.find(tag) != std::string::npos; ++i)
        tag = "$qav" + std::to_string(i) + "$";
    return tag;
}

} // namespace

void TDBComparer::alterDomainColumn(TDmnData& master, TDmnData& target) {
    const std::string head = "ALTER DOMAIN " + master.ObjFullName();
    if (master.fData->Nullable != target.fData->Nullable)
        addAlter(*this, master, head + (master.fData->Nullable ? " DROP NOT NULL" : " SET NOT NULL"));
    const std::string def = master.fData->GetDefValue();
    if (def != target.fData->GetDefValue())
        addAlter(*this, master, head + (def.empty() ? " DROP DEFAULT" : " SET DEFAULT " + def));
}

void TDBComparer::rebaseDomain(TDmnData& master, TDmnData& target) {
    auto* t = TObjs();
    if (!t) return;
    const std::string newBase = typeText(*master.fData);
    const std::vector<std::string> blockers = typeUsers(*t, target);
    if (!blockers.empty()) {
        SQLExec()->DoMsgErr("Domain " + master.ObjFullName() + ": its base type cannot change from " +
                                typeText(*target.fData) + " to " + newBase + " while " + joined(blockers) +
                                " use it",
                            &master);
        return;
    }

    // The scratch name lives only inside the statement below.
    const std::string scratch = master.ObjName().substr(0, 50) + "_qav_new";
    const std::string schema = master.Schema().empty() ? std::string() : QuoteIdent(master.Schema()) + ".";
    const std::string scratchFull = schema + QuoteIdent(scratch);

    std::string create = "CREATE DOMAIN " + scratchFull + " AS " + newBase;
    // Named as the server names it, which the scratch name would otherwise give it.
    if (!master.fData->Nullable)
        create += " CONSTRAINT " + QuoteIdent(master.ObjName() + "_not_null") + " NOT NULL";
    if (const std::string def = master.fData->GetDefValue(); !def.empty()) create += " DEFAULT " + def;
    // Checks carry their final names: a generated one would otherwise be named after the scratch.
    for (const structure::TDmnCheck& c : master.CheckList())
        create +=
            " CONSTRAINT " + QuoteIdent(master.CheckName(c)) + " CHECK" + structure::pgParenthesised(c.Expr);

    // Whatever reads the columns goes first (their own steps make it again later); views whose
    // columns are of the domain too.
    const std::vector<TFldData*> columns = tableColumnsOf(*t, target);
    for (TFldData* col : columns)
        col->DoBeforeDrop();
    for (const auto& entry : t->Viw) {
        auto* viw = dynamic_cast<structure::TViwData*>(entry.Obj.get());
        if (!viw || !viw->ObjCreated()) continue;
        for (const auto& col : viw->Flds)
            if (col.Obj && col.Obj->GetDmnData() == &target) {
                viw->DropDependDef();
                break;
            }
    }

    std::string body = create + ";\r\n";
    std::vector<std::string> restoreDefaults;
    for (TFldData* col : columns) {
        const std::string table = col->OwnerLocation();
        const std::string name = QuoteIdent(col->ObjName());
        std::string brackets;
        for (std::size_t i = 0; i < col->ArrayBounds.size(); ++i)
            brackets += "[]";
        // A default may name the old domain in a cast; it is set again once the new one is in place.
        if (const std::string def = col->GetDefValue(); !def.empty()) {
            body += "ALTER TABLE " + table + " ALTER COLUMN " + name + " DROP DEFAULT;\r\n";
            restoreDefaults.push_back("ALTER TABLE " + table + " ALTER COLUMN " + name + " SET DEFAULT " +
                                      def + ";\r\n");
        }
        body += "ALTER TABLE " + table + " ALTER COLUMN " + name + " TYPE " + scratchFull + brackets +
                " USING CAST(" + name + " AS " + newBase + brackets + ");\r\n";
    }
    body += "DROP DOMAIN " + target.ObjFullName() + ";\r\n";
    body += "ALTER DOMAIN " + scratchFull + " RENAME TO " + QuoteIdent(master.ObjName()) + ";\r\n";
    for (const std::string& s : restoreDefaults)
        body += s;

    // One statement, so that the script runs it whole or not at all.
    const std::string tag = dollarTag(body);
    addAlter(*this, master, "DO " + tag + "\r\nBEGIN\r\n" + body + "END\r\n" + tag);
}

void TDBComparer::alterTypeAttributes(TDmnData& master, TDmnData& target) {
    const auto& mine = master.PGOptions->Flds;
    const auto& theirs = target.PGOptions->Flds;
    const std::string head = "ALTER TYPE " + master.ObjFullName();

    std::vector<std::string> retyped;
    for (const auto& entry : theirs)
        if (entry.Obj && !mine.Find(entry.Name))
            addAlter(*this, master, head + " DROP ATTRIBUTE " + QuoteIdent(entry.Name));
    for (const auto& entry : mine) {
        if (!entry.Obj) continue;
        TFldData* twin = theirs.Find(entry.Name);
        if (!twin) {
            addAlter(*this, master, head + " ADD ATTRIBUTE " + entry.Obj->Def());
        } else if (typeText(*entry.Obj) != typeText(*twin)) {
            retyped.push_back(entry.Name);
        }
    }
    if (retyped.empty()) return;

    // Stored values of the type cannot be converted in place: the server refuses while a table
    // column holds the type.
    std::vector<std::string> users;
    if (auto* t = TObjs())
        for (TFldData* col : tableColumnsOf(*t, target))
            users.push_back("column " + columnLabel(*col));
    if (!users.empty()) {
        SQLExec()->DoMsgErr("Type " + master.ObjFullName() + ": attributes " + joined(retyped) +
                                " cannot change type while " + joined(users) + " use it",
                            &master);
        return;
    }
    for (const std::string& name : retyped)
        addAlter(*this, master,
                 head + " ALTER ATTRIBUTE " + QuoteIdent(name) + " TYPE " + typeText(*mine.Find(name)));
}

} // namespace qav::compare

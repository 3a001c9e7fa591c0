// Domain and type changes beyond the checks: nullability and default of a domain, a new base
// type (the domain is made again and its columns moved), attributes of a composite type, the
// labels of an enumeration.

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "compare/comparer.h"
#include "structure/custom_objs.h"
#include "structure/kinds/ctr_data.h"
#include "structure/kinds/dmn_data.h"
#include "structure/kinds/fld_data.h"
#include "structure/kinds/tbl_data.h"
#include "structure/kinds/viw_data.h"
#include "structure/quoting.h"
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

/// A name for a type that steps aside inside one statement: @p name with @p label, cut to fit
/// at a character boundary, and clear of every type name of the schema in both structures (a
/// domain or type, or a table, view or sequence, whose row type bears its name).
std::string scratchTypeName(const TDBComparer& cmp, const TDmnData& type, const char* label) {
    const auto taken = [&cmp, &type](const std::string& name) {
        const std::string key = type.Schema().empty() ? name : type.Schema() + "." + name;
        for (structure::TCustomObjs* objs : {cmp.MObjs(), cmp.TObjs()}) {
            if (!objs) continue;
            for (const structure::TObjList* list : {&objs->Dmn, &objs->Tbl, &objs->Viw, &objs->Gnr})
                if (list->Find(key)) return true;
        }
        return false;
    };
    return structure::pgUniqueObjectName(type.ObjName(), "", label, taken);
}

void addAlter(TDBComparer& cmp, const TDmnData& dmn, const std::string& text,
              TDbOperation operation = TDbOperation::odbAlter) {
    if (auto* st =
            cmp.SQLExec()->Add(text, TStatType::stStatement, dmn.ObjName(), TDbObject::dboDomain, operation))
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

/// The labels of @p master that @p target lacks, as ADD VALUE statements in an order that puts
/// each where the master has it; nullopt when the target cannot get there by additions (it has
/// a label the master lacks, or two labels in another order).
std::optional<std::vector<std::string>> enumAdditions(const TDmnData& master, const TDmnData& target) {
    const std::vector<std::string>& mine = master.fData->EnumValues();
    const std::vector<std::string>& theirs = target.fData->EnumValues();
    // The target's labels must appear in the master's list, in the same order.
    std::size_t next = 0;
    for (const std::string& label : theirs) {
        while (next < mine.size() && mine[next] != label)
            ++next;
        if (next == mine.size()) return std::nullopt;
        ++next;
    }
    const auto present = [&theirs](const std::string& label) {
        return std::find(theirs.begin(), theirs.end(), label) != theirs.end();
    };
    const std::string head = "ALTER TYPE " + master.ObjFullName() + " ADD VALUE IF NOT EXISTS ";
    const auto literal = [&master](const std::string& label) {
        return structure::sqlStringLiteral(label, master.DatabaseType());
    };
    std::vector<std::string> r;
    // Labels before the first one the target has go in front of their successor, last first;
    // the others after their predecessor, first first.
    std::size_t first = 0;
    while (first < mine.size() && !present(mine[first]))
        ++first;
    if (first == mine.size()) {
        for (std::size_t i = 0; i < mine.size(); ++i)
            r.push_back(head + literal(mine[i]) +
                        (i == 0 ? std::string() : " AFTER " + literal(mine[i - 1])));
        return r;
    }
    for (std::size_t i = first; i-- > 0;)
        r.push_back(head + literal(mine[i]) + " BEFORE " + literal(mine[i + 1]));
    for (std::size_t i = first + 1; i < mine.size(); ++i)
        if (!present(mine[i])) r.push_back(head + literal(mine[i]) + " AFTER " + literal(mine[i - 1]));
    return r;
}

bool pairedEnums(const TDmnData* dmn, const TDmnData* twin) {
    return dmn && twin && !dmn->CompExclude && dmn->IsType() && twin->IsType() && dmn->TypType == 'e' &&
           twin->TypType == 'e';
}

} // namespace

void TDBComparer::AddEnumValues() {
    auto* m = MObjs();
    if (!m || !SQLExec()) return;
    bool opened = false;
    for (const auto& entry : m->Dmn) {
        auto* dmn = dynamic_cast<TDmnData*>(entry.Obj.get());
        auto* twin = dmn ? dynamic_cast<TDmnData*>(dmn->RefObj()) : nullptr;
        if (!pairedEnums(dmn, twin)) continue;
        const auto additions = enumAdditions(*dmn, *twin);
        if (!additions) continue; // made again by AlterDomains
        for (const std::string& text : *additions) {
            BeginSection(opened, "/* Add enumeration labels... */");
            addAlter(*this, *dmn, text);
        }
    }
    EndSection(opened);
}

void TDBComparer::alterEnum(TDmnData& master, TDmnData& target) {
    if (master.fData->EnumValues() == target.fData->EnumValues() || enumAdditions(master, target)) return;
    // Removed or reordered labels: every column goes through the label's text. A value whose
    // label is gone fails the cast, and the whole statement with it: nothing is lost.
    rebuildType(master, target, "labels removed or reordered",
                [](const std::string& column, const std::string& newType) {
                    return "CAST(CAST(" + column + " AS text) AS " + newType + ")";
                });
}

void TDBComparer::rebuildType(
    TDmnData& master, TDmnData& target, const std::string& change,
    const std::function<std::string(const std::string&, const std::string&)>& convert) {
    auto* t = TObjs();
    if (!t) return;
    std::vector<std::string> blockers = typeUsers(*t, target);
    const std::vector<TFldData*> columns = tableColumnsOf(*t, target);
    for (TFldData* col : columns)
        if (!col->ArrayBounds().empty()) blockers.push_back("array column " + columnLabel(*col));
    if (!blockers.empty()) {
        SQLExec()->DoMsgErr("Type " + master.ObjFullName() + ": " + change + " cannot be applied while " +
                                joined(blockers) + " use it",
                            &master);
        return;
    }

    // Whatever reads the columns goes first (their own steps make it again later).
    for (TFldData* col : columns)
        col->DoBeforeDrop();

    // The old type steps aside under a scratch name, the new one takes the name, every column
    // is converted and the old type dropped: one statement, run whole or not at all.
    const std::string schema = master.Schema().empty() ? std::string() : QuoteIdent(master.Schema()) + ".";
    const std::string old = scratchTypeName(*this, master, "qav_old");
    const std::string newType = master.ObjFullName();
    std::string body = "ALTER TYPE " + target.ObjFullName() + " RENAME TO " + QuoteIdent(old) + ";\r\n";
    body += master.Def() + ";\r\n";
    std::vector<std::string> restoreDefaults;
    for (TFldData* col : columns) {
        const std::string table = col->OwnerLocation();
        const std::string name = QuoteIdent(col->ObjName());
        // The default names the old type: it goes first, and the master's (written for the new
        // type) comes after. A column the master lacks or has no default on keeps none.
        if (!col->GetDefValue().empty()) {
            body += "ALTER TABLE " + table + " ALTER COLUMN " + name + " DROP DEFAULT;\r\n";
            const auto* twin = dynamic_cast<const TFldData*>(col->RefObj());
            if (const std::string def = twin ? twin->GetDefValue() : std::string(); !def.empty())
                restoreDefaults.push_back("ALTER TABLE " + table + " ALTER COLUMN " + name + " SET DEFAULT " +
                                          def + ";\r\n");
        }
        body += "ALTER TABLE " + table + " ALTER COLUMN " + name + " TYPE " + newType + " USING " +
                convert(name, newType) + ";\r\n";
    }
    body += "DROP TYPE " + schema + QuoteIdent(old) + ";\r\n";
    for (const std::string& s : restoreDefaults)
        body += s;
    const std::string tag = dollarTag(body);
    addAlter(*this, master, "DO " + tag + "\r\nBEGIN\r\n" + body + "END\r\n" + tag, TDbOperation::odbReplace);
}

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
    const std::string scratch = scratchTypeName(*this, master, "qav_new");
    const std::string schema = master.Schema().empty() ? std::string() : QuoteIdent(master.Schema()) + ".";
    const std::string scratchFull = schema + QuoteIdent(scratch);

    std::string create = "CREATE DOMAIN " + scratchFull + " AS " + newBase;
    // Named as the server names it, which the scratch name would otherwise give it.
    if (!master.fData->Nullable)
        create += " CONSTRAINT " + QuoteIdent(structure::pgObjectName(master.ObjName(), "", "not_null")) +
                  " NOT NULL";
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
        for (std::size_t i = 0; i < col->ArrayBounds().size(); ++i)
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
    addAlter(*this, master, "DO " + tag + "\r\nBEGIN\r\n" + body + "END\r\n" + tag, TDbOperation::odbReplace);
}

void TDBComparer::alterTypeAttributes(TDmnData& master, TDmnData& target) {
    const auto& mine = master.PGOptions->Flds;
    const auto& theirs = target.PGOptions->Flds;
    const std::string head = "ALTER TYPE " + master.ObjFullName();

    // What ADD and DROP ATTRIBUTE would leave: the target's kept attributes in their order,
    // then the added ones. When that is not the master's order, or an attribute changes type
    // while a column holds the type (the server refuses that), the type is made again.
    std::vector<std::string> after;
    for (const auto& entry : theirs)
        if (entry.Obj && mine.Find(entry.Name)) after.push_back(entry.Name);
    std::vector<std::string> order;
    bool retyped = false;
    for (const auto& entry : mine) {
        if (!entry.Obj) continue;
        order.push_back(entry.Name);
        TFldData* twin = theirs.Find(entry.Name);
        if (!twin)
            after.push_back(entry.Name);
        else if (typeText(*entry.Obj) != typeText(*twin))
            retyped = true;
    }
    auto* t = TObjs();
    const bool usedByColumns = t && !tableColumnsOf(*t, target).empty();
    if (after != order || (retyped && usedByColumns)) {
        // Each attribute the master keeps is taken from the old value by name; a value that
        // is null stays null (not a row of nulls).
        rebuildType(master, target, "attributes reordered or retyped",
                    [&mine, &theirs, this](const std::string& column, const std::string& newType) {
                        std::string row;
                        for (const auto& entry : mine) {
                            if (!entry.Obj) continue;
                            row += row.empty() ? "" : ", ";
                            row += theirs.Find(entry.Name)
                                       ? "CAST((" + column + ")." + QuoteIdent(entry.Name) + " AS " +
                                             typeText(*entry.Obj) + ")"
                                       : std::string("NULL");
                        }
                        return "CASE WHEN pg_catalog.num_nulls(" + column + ") = 0 THEN CAST(ROW(" + row +
                               ") AS " + newType + ") END";
                    });
        return;
    }

    for (const auto& entry : theirs)
        if (entry.Obj && !mine.Find(entry.Name))
            addAlter(*this, master, head + " DROP ATTRIBUTE " + QuoteIdent(entry.Name));
    for (const auto& entry : mine) {
        if (!entry.Obj) continue;
        TFldData* twin = theirs.Find(entry.Name);
        if (!twin)
            addAlter(*this, master, head + " ADD ATTRIBUTE " + entry.Obj->Def());
        else if (typeText(*entry.Obj) != typeText(*twin))
            addAlter(*this, master,
                     head + " ALTER ATTRIBUTE " + QuoteIdent(entry.Name) + " TYPE " + typeText(*entry.Obj));
    }
}

} // namespace qav::compare

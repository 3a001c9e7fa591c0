/*
 * Builds the statement texts of plain and materialized views and runs the steps that order their
 * creation and dropping against the objects they depend on. defWith assembles the text shared by
 * Def and ReplaceDef, and CreateDef adds the data clause of a materialized view. CreateDependDef
 * runs DoBeforeCreate, which first creates the missing views the view reads, then adds the
 * statement, marks the view created and runs DoAfterCreate, which switches back on the links to
 * views and domains that use it. The drop steps handle dependent constraints and indexes and mark
 * master grants for reissue.
 */
#include "structure/kinds/viw_data.h"

#include "structure/custom_objs.h"
#include "structure/depend_obj.h"
#include "structure/kinds/ctr_data.h"
#include "structure/kinds/dmn_data.h"
#include "structure/kinds/gnr_data.h"
#include "structure/kinds/gnt_data.h"
#include "structure/kinds/idx_data.h"
#include "structure/kinds/tbl_data.h"
#include "structure/objs.h"
#include "structure/sql_exec.h"

namespace qav::structure {
namespace {

// Only ASCII a to z are raised, so "local" becomes "LOCAL"; every other byte passes unchanged.
std::string upperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

/// The query as it follows " AS ": a final ";" of the server's text is no part of it (the
/// script closes a view on a line of its own).
std::string queryText(std::string body) {
    // Strips trailing semicolons and any byte at or below a space, so "SELECT 1;\n" becomes
    // "SELECT 1" and an all-blank body becomes empty.
    while (!body.empty() && (body.back() == ';' || static_cast<unsigned char>(body.back()) <= ' '))
        body.pop_back();
    return body;
}

} // namespace

TViwData::TViwData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboView;
}

TViwData::~TViwData() = default;

TFldData* TViwData::AddFld(std::unique_ptr<TFldData> fld) {
    std::string name = fld->ObjName();
    return Flds.Add(std::move(name), std::move(fld));
}

void TViwData::SetReCreate(bool value) {
    fReCreate = value;
    // The twin is updated only when it is a view, and its field is set directly rather than
    // through SetReCreate, so the update goes no further than the twin.
    if (auto* twin = dynamic_cast<TViwData*>(fRefObj); twin && twin->fReCreate != value)
        twin->fReCreate = value;
}

// ---- statement texts ----

std::string TViwData::Def() {
    return defWith(Materialized ? "CREATE MATERIALIZED VIEW " : "CREATE VIEW ");
}

std::string TViwData::ReplaceDef() {
    return defWith("CREATE OR REPLACE VIEW ");
}

std::string TViwData::defWith(const std::string& head) {
    std::string r = head + ObjFullName();
    // A view without columns gets no column list; otherwise each name starts a new line after CR
    // LF, with a comma after every name but the last.
    if (!Flds.Empty()) {
        r += "(";
        for (int i = 0; i < Flds.Count(); ++i) {
            r += "\r\n" + QuoteIdent(Flds.Names(i));
            if (i + 1 < Flds.Count()) r += ",";
        }
        r += ")";
    }
    if (!RelOptions.empty()) r += " WITH (" + RelOptions + ")";
    r += "\r\n AS \r\n" + queryText(Body());
    if (!CheckOption.empty()) r += "\r\n WITH " + upperAscii(CheckOption) + " CHECK OPTION";
    return r;
}

std::string TViwData::CreateDef() {
    std::string r = TDbObj::CreateDef();
    // An empty base text stays empty, because the data clause is appended only to an actual
    // statement.
    if (Materialized && !r.empty()) r += WithData ? "\r\n WITH DATA" : "\r\n WITH NO DATA";
    return r;
}

std::string TViwData::DropDef() {
    if (CompExclude) return {};
    return (Materialized ? "DROP MATERIALIZED VIEW " : "DROP VIEW ") + ObjFullName();
}

// ---- dependency steps ----

void TViwData::CreateDependDef() {
    // Runs once per view: a view that is already created, for example through another view's
    // DoBeforeCreate, returns at once.
    if (ObjCreated()) return;
    DoBeforeCreate();
    TCustomSQLExec* exec = SQLExec();
    if (exec) {
        // The schema is set before the statement is added, so the statement runs in the view's own
        // schema.
        exec->SetCurrentSchema(fSchema);
        exec->AddComment(GenComment("Create view: " + fObjName + " (ViwData.CreateDependDef)"));
        if (TStatement* st = exec->Add(CreateDef(), TStatType::stStatement, fObjName, TDbObject::dboView,
                                       TDbOperation::odbCreate))
            st->Shema = fSchema;
        if (!Description().empty() && CompareObjects().contains(TCmpObjType::coDescription))
            exec->AddDescription(this);
    }
    SetObjCreated(true);
    // The target now holds what this view holds, rows or none.
    if (auto* twin = dynamic_cast<TViwData*>(fRefObj)) twin->WithData = WithData;
    DoAfterCreate();
}

void TViwData::DoBeforeCreate() {
    // Missing views first, each under a comment naming the view that needs it. This runs
    // before the base step, which would create them without the comment.
    for (std::size_t i = 0; i < fUseOf.size(); ++i) {
        TDependObj* e = fUseOf[i].get();
        auto* viw = dynamic_cast<TViwData*>(e->Obj);
        // Only active links to views are followed. The link is switched off before the self and
        // created checks, so each entry is handled once, even when it points back at this view.
        if (!viw || !e->Active) continue;
        e->Active = false;
        if (viw == this || viw->ObjCreated()) continue;
        if (TCustomSQLExec* exec = SQLExec())
            exec->AddComment(GenComment("Create view: " + viw->ObjName() + " for view: " + fObjName));
        viw->CreateDependDef();
    }

    TDbObj::DoBeforeCreate();

    // The target container, which holds the target's copy of a column; without it no column is
    // restored.
    auto* target = dynamic_cast<TObjs*>(fObjs ? fObjs->ObjsTarget() : nullptr);
    for (std::size_t i = 0; i < fUseOf.size(); ++i) {
        TDependObj* e = fUseOf[i].get();
        TDbObj* obj = e->Obj;
        if (!obj) continue;
        if (auto* tbl = dynamic_cast<TTblData*>(obj); tbl && !e->ObjField.empty()) {
            // A column the view names that the target lost earlier in the script comes back.
            TFldData* masterFld = tbl->Flds.Find(e->ObjField);
            TFldData* targetFld = target ? target->GetTableField(tbl->ObjKeyDef(), e->ObjField) : nullptr;
            // Restored only when master and target both have the column, the target's copy is not
            // created and the master column uses nothing; both copies are then marked created.
            if (masterFld && targetFld && !targetFld->ObjCreated() && masterFld->UseOf().empty()) {
                masterFld->CreateDependDef();
                masterFld->SetObjCreated(true);
                targetFld->SetObjCreated(true);
            }
        } else if (dynamic_cast<TGnrData*>(obj)) {
            if (!obj->ObjCreated()) obj->CreateDependDef();
        }
    }
}

void TViwData::DoAfterCreate() {
    SetObjCreated(true);
    for (auto& e : fUseIn) {
        TDbObj* user = e->Obj;
        // Only views and domains that use this view are switched back on, both on this link and on
        // the matching back link in the user's UseOf.
        if (!user || (!dynamic_cast<TViwData*>(user) && !dynamic_cast<TDmnData*>(user))) continue;
        e->Active = true;
        for (auto& back : user->UseOf())
            if (back->Obj == this) back->Active = true;
    }
}

void TViwData::DoBeforeDrop() {
    for (std::size_t i = 0; i < fUseIn.size(); ++i) {
        TDependObj* e = fUseIn[i].get();
        // A link to the view itself is switched off and skipped.
        if (e->Obj == this) e->Active = false;
        if (!e->Active || !e->Obj) continue;
        // Constraints that use the view are dropped before it; other users are left alone here,
        // apart from the indexes of a materialized view.
        if (dynamic_cast<TCtrData*>(e->Obj)) {
            e->Active = false;
            e->Obj->DropDependDef();
        } else if (Materialized && dynamic_cast<TIdxData*>(e->Obj)) {
            // Gone with the view; the index step creates the master's again.
            e->Active = false;
            e->Obj->SetObjCreated(false);
        }
    }
    TDbObj::DoBeforeDrop();
}

void TViwData::DoAfterDrop() {
    TDbObj::DoAfterDrop();
    // Master grants whose object name equals the view's name are marked not created; the match
    // uses the name only, not the schema.
    if (TCustomObjs* master = fObjs ? fObjs->ObjsMaster() : nullptr)
        for (const auto& g : master->Gnt)
            if (dynamic_cast<TGntData*>(g.Obj.get()) && g.Obj->ObjName() == fObjName)
                g.Obj->SetObjCreated(false);
}

} // namespace qav::structure

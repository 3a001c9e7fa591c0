/*
 * Models a table: it writes the CREATE and DROP TABLE texts and drives the dependency steps that
 * order related objects. CreateDependDef does one of two things. For a table that already exists,
 * it adds the computed columns still pending. Otherwise it runs DoBeforeCreate (parents, columns,
 * sequences, generators), queues the create statement, and marks the table created before
 * DoAfterCreate. DoBeforeDrop first drops the triggers and indexes of the same table in the target
 * set, then the constraints, publications and computed columns that use it, and finally runs the
 * base step. fUpdFldPos and fSkipComputedDef are flags shared by these steps.
 */
#include "structure/kinds/tbl_data.h"

#include <utility>

#include "structure/custom_objs.h"
#include "structure/depend_obj.h"
#include "structure/kinds/all_kinds.h"
#include "structure/sql_exec.h"

namespace qav::structure {

TTblData::TTblData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboTable;
}

TTblData::~TTblData() = default;

TFldData* TTblData::AddFld(std::unique_ptr<TFldData> fld) {
    std::string name = fld->ObjName();
    // The name is copied before the call because fld is moved in the same call, and the evaluation
    // order of the two arguments is unspecified.
    return Flds.Add(std::move(name), std::move(fld));
}

void TTblData::UpdateFieldPosition(bool value) {
    fUpdFldPos = value;
    // The twin in fRefObj is always flagged true, even when value is false.
    if (auto* twin = dynamic_cast<TTblData*>(fRefObj)) twin->fUpdFldPos = true;
}

void TTblData::CreateComputedFields() {
    // Only computed columns not yet created are handled.
    for (const auto& f : Flds)
        if (f.Obj->Computed() && !f.Obj->ObjCreated()) f.Obj->CreateDependDef();
}

void TTblData::SetViewsReCreateFlag() {
    for (const auto& e : fUseIn)
        if (auto* viw = dynamic_cast<TViwData*>(e->Obj)) viw->SetReCreate(true);
}

bool TTblData::HasIdentity() const {
    for (const auto& f : Flds)
        if (f.Obj->Identity) return true;
    return false;
}

bool TTblData::HasComputedColumns() const {
    for (const auto& f : Flds)
        if (f.Obj->Computed()) return true;
    return false;
}

std::string TTblData::ParentsText() const {
    std::string r;
    for (const auto& p : Parents) {
        if (!r.empty()) r += ", ";
        // Unlike ParentsKey, this quotes each part for use in statement text.
        r += (p.Schema.empty() ? std::string() : QuoteIdent(p.Schema) + ".") + QuoteIdent(p.Name);
    }
    return r;
}

std::string TTblData::ParentsKey() const {
    std::string r;
    for (const auto& p : Parents) {
        if (!r.empty()) r += ", ";
        // p.Key() is the text DoBeforeCreate passes to Tbl.Find.
        r += p.Key();
    }
    return r;
}

// ---- statement texts ----

std::string TTblData::CreateDef() {
    // No schema switch: the text names the table with its schema.
    return CompExclude ? std::string() : Def();
}

std::string TTblData::Def() {
    const bool pg = DatabaseType() == TDatabaseType::dbPostgreSQL;
    std::string r = "CREATE ";
    // GLOBAL TEMPORARY wins over UNLOGGED; UNLOGGED is written only for PostgreSQL with
    // RelPersistence 'u'.
    if (GlobalTemporary)
        r += "GLOBAL TEMPORARY ";
    else if (pg && RelPersistence == 'u')
        r += "UNLOGGED ";
    r += "TABLE " + ObjFullName();

    if (pg && IsPartition()) {
        // A partition takes its columns from its parent.
        r += " PARTITION OF " + ParentsText() + " " + PartitionOf;
    } else {
        // Columns that only the parents give are not declared again.
        std::string cols;
        for (const auto& f : Flds) {
            // Computed columns left out here are added later by CreateDependDef once the table
            // exists.
            if (fSkipComputedDef && f.Obj->Computed()) continue;
            if (pg && f.Obj->InheritedOnly()) continue;
            cols += f.Obj->Def() + ",\r\n";
        }
        if (!cols.empty()) {
            // Removes the final ",\r\n", which is three characters. Example: "a int,\r\nb
            // text,\r\n" becomes "a int,\r\nb text".
            cols.resize(cols.size() - 3);
            r += "(" + cols + ")";
        } else if (pg) {
            r += "()"; // PostgreSQL needs the empty column list
        }
        if (pg && !Parents.empty()) r += " INHERITS (" + ParentsText() + ")";
    }
    if (pg && IsPartitioned()) r += " PARTITION BY " + PartitionKey;
    // std::as_const selects the const overload of Other() for reading AsSelect.
    if (const std::string& query = std::as_const(*this).Other().AsSelect; !query.empty())
        r += "\r\nAS " + query;
    if (WithOids) r += " WITH OIDS";
    if (pg && !RelOptions.empty()) r += " WITH (" + RelOptions + ")";
    if (TblOnCommit == TTblOnCommit::tocDelete) r += "\r\n ON COMMIT DELETE ROWS";
    if (TblOnCommit == TTblOnCommit::tocPreserve) r += "\r\n ON COMMIT PRESERVE ROWS";
    return r;
}

std::string TTblData::DropDef() {
    return "DROP TABLE " + ObjFullName();
}

// ---- dependency steps ----

void TTblData::CreateDependDef() {
    if (ObjCreated()) {
        // When computed definitions are skipped, an existing table has nothing left to add.
        if (fSkipComputedDef) return;
        // The table exists: add the computed columns whose inputs exist by now.
        for (const auto& f : Flds) {
            TFldData* fld = f.Obj.get();
            if (!fld->Computed() || fld->ObjCreated() || fld->UseOfActive()) continue;
            fld->CreateDependDef();
            // Each added column sets fUpdFldPos here and on the twin.
            UpdateFieldPosition(true);
        }
        return;
    }
    DoBeforeCreate();
    // This is checked again because a step run by DoBeforeCreate may already have marked the table
    // created; no second statement is then queued.
    if (!ObjCreated()) {
        if (TCustomSQLExec* exec = SQLExec()) {
            // Without an executor nothing is queued, but the table is still marked created.
            if (auto* st = exec->Add(CreateDef(), TStatType::stStatement, fObjName, TDbObject::dboTable,
                                     TDbOperation::odbCreate))
                st->Shema = fSchema; // lets the upgrade filter judge the qualified name
            exec->AddComment("\r\n");
        }
        // The table is marked created before DoAfterCreate, so those steps see it as existing.
        SetObjCreated(true);
        DoAfterCreate();
    }
}

void TTblData::DoBeforeCreate() {
    // The parents first: PARTITION OF and INHERITS name them.
    for (const auto& p : Parents)
        if (TDbObj* parent = fObjs ? fObjs->Tbl.Find(p.Key()) : nullptr; parent && !parent->ObjCreated())
            parent->CreateDependDef();
    for (const auto& f : Flds) {
        TFldData* fld = f.Obj.get();
        // A column the parent gives comes with the table (or later with the parent's own step).
        if (IsPartition() || fld->InheritedOnly()) {
            fld->SetObjCreated(true);
            continue;
        }
        if (fld->Computed() && fSkipComputedDef) continue;
        // Other columns are declared by CREATE TABLE. A computed one runs its own pre-create
        // steps, and a plain one gets its default sequence created first.
        fld->SetObjCreated(true);
        if (fld->Computed())
            fld->DoBeforeCreate();
        else
            fld->CreateDefaultSequence(); // CREATE TABLE must not name a missing sequence
    }
    for (std::size_t i = 0; i < fUseOf.size(); ++i) {
        TDependObj* e = fUseOf[i].get();
        // Only active generator dependencies are handled; each is deactivated, then created if it
        // is missing.
        if (!e->Active || !dynamic_cast<TGnrData*>(e->Obj)) continue;
        e->Active = false;
        if (!e->Obj->ObjCreated()) e->Obj->CreateDependDef();
    }
}

void TTblData::DoAfterCreate() {
    TDbObj::DoAfterCreate();
    for (const auto& f : Flds)
        if (f.Obj->ObjCreated()) f.Obj->MarkOwnedSequence(true);
}

void TTblData::DoBeforeDrop() {
    // Triggers and indexes are searched in the target object set and matched by both table name
    // and schema.
    if (auto* target = fObjs ? fObjs->ObjsTarget() : nullptr) {
        for (const auto& entry : target->Trg) {
            auto* trg = dynamic_cast<TTrgData*>(entry.Obj.get());
            // Only triggers already created are dropped.
            if (trg && trg->ObjCreated() && trg->TblName == fObjName && trg->Schema() == fSchema)
                trg->DropDependDef();
        }
        // Indexes of a table of the same name in another schema are left alone.
        for (const auto& entry : target->Idx) {
            auto* idx = dynamic_cast<TIdxData*>(entry.Obj.get());
            if (idx && idx->TblName == fObjName && idx->Schema() == fSchema) idx->DropDependDef();
        }
    }
    for (std::size_t i = 0; i < fUseIn.size(); ++i) {
        TDependObj* e = fUseIn[i].get();
        // A self-reference is deactivated and skipped.
        if (e->Obj == this) {
            e->Active = false;
            continue;
        }
        if (!e->Active || !e->Obj) continue;
        // Constraints and publications are dropped and their entries deactivated. Computed columns
        // that use the table are dropped, but their entries stay active.
        if (dynamic_cast<TCtrData*>(e->Obj) || dynamic_cast<TPblData*>(e->Obj)) {
            e->Obj->DropDependDef();
            e->Active = false;
        } else if (auto* fld = dynamic_cast<TFldData*>(e->Obj); fld && fld->Computed()) {
            fld->DropDependDef();
        }
    }
    // Then this table's own computed columns that were created run their drop preparation.
    for (const auto& f : Flds)
        if (f.Obj->Computed() && f.Obj->ObjCreated()) f.Obj->DoBeforeDrop();
    TDbObj::DoBeforeDrop();
}

void TTblData::DoAfterDrop() {
    TDbObj::DoAfterDrop();
    // Every column, created or not, releases its owned sequence.
    for (const auto& f : Flds)
        f.Obj->MarkOwnedSequence(false);
}

} // namespace qav::structure

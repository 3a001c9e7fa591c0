// Dependency links and the dependency-ordered create and drop passes of TDbObj.
//
// A create pass first creates what the object uses (DoBeforeCreate walks UseOf), a drop pass
// first drops what uses the object (DoBeforeDrop walks UseIn). Each entry is switched off before
// the pass follows it, so a cycle of links (a view naming itself, a column and its table) is
// followed at most once and the recursion ends.

#include "structure/custom_objs.h"
#include "structure/depend_obj.h"
#include "structure/kinds/all_kinds.h"
#include "structure/sql_exec.h"

namespace qav::structure {
namespace {

// True only for a column whose owner is a table; view columns do not count.
bool isColumnOfTable(const TDbObj* obj) {
    const auto* fld = dynamic_cast<const TFldData*>(obj);
    return fld && dynamic_cast<const TTblData*>(fld->OwnObj) != nullptr;
}

std::unique_ptr<TDependObj> makeEntry(TDbObj* other, const std::string& fldName, int posX, int posY) {
    auto e = std::make_unique<TDependObj>(other);
    e->ObjField = fldName;
    e->PosX = posX;
    e->PosY = posY;
    return e;
}

// Walks backwards so that each erase leaves the unchecked entries in place; every entry pointing
// at target is removed, duplicates included.
void removeEntriesTo(TDependList& list, const TDbObj* target) {
    for (std::size_t i = list.size(); i-- > 0;)
        if (list[i]->Obj == target) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
}

// Clears both directions of obj's links that point at target.
void removeFrom(TDbObj* obj, const TDbObj* target) {
    removeEntriesTo(obj->UseOf(), target);
    removeEntriesTo(obj->UseIn(), target);
}

} // namespace

const std::string& TDependObj::ObjName() const {
    // A static empty string keeps the returned reference valid for an entry without an object.
    static const std::string kNone;
    return Obj ? Obj->ObjName() : kNone;
}

std::string TDependObj::Caption() const {
    // The field note wins over the computed marker, which wins over the object's own caption; an
    // entry to T with ObjField ID reads "T (field: ID)".
    if (!ObjField.empty()) return ObjName() + " (field: " + ObjField + ")";
    if (Computed) return "(+/-) " + ObjName();
    if (Obj) return Obj->Caption();
    return ObjName();
}

// ---- links ----

void TCustomObjs::LinkDepend(TDbObj* d1Obj, TDbObj* d2Obj, std::string FldName, int aPosX, int aPosY) {
    // A link needs both ends; a null on either side adds nothing.
    if (!d1Obj || !d2Obj) return;

    // A field name is resolved onto a real column where possible. For a table or view target, the
    // named column becomes the target and the name is dropped.
    if (!FldName.empty()) {
        if (auto* tbl = dynamic_cast<TTblData*>(d2Obj)) {
            if (TFldData* f = tbl->Flds.Find(FldName)) {
                d2Obj = f;
                FldName.clear();
            }
        } else if (auto* viw = dynamic_cast<TViwData*>(d2Obj)) {
            if (TFldData* f = viw->Flds.Find(FldName)) {
                d2Obj = f;
                FldName.clear();
            }
        } else if (dynamic_cast<TTblData*>(d1Obj) &&
                   (dynamic_cast<TCtrData*>(d2Obj) || dynamic_cast<TDmnData*>(d2Obj))) {
            // A table using a TCtrData or TDmnData through a column name first gets a plain
            // table-level link. Then the named column of the table, if found, becomes the user
            // side. If no such column exists, the name stays set and the check further down adds
            // nothing more.
            LinkDepend(d1Obj, d2Obj, {}, aPosX, aPosY);
            if (TFldData* f = static_cast<TTblData*>(d1Obj)->Flds.Find(FldName)) {
                d1Obj = f;
                FldName.clear();
            }
        } else if (dynamic_cast<TPrcData*>(d2Obj)) {
            // For a procedure target the field name is dropped, so the link goes to the procedure
            // as a whole.
            FldName.clear();
        }
    }

    // An equal link with the same target and field name already exists, so the lists stay free of
    // duplicates.
    for (const auto& e : d1Obj->UseOf())
        if (e->Obj == d2Obj && e->ObjField == FldName) return;

    if (!FldName.empty()) {
        // Only a column the table or view really has may be linked, and then to the column.
        TFldData* f = nullptr;
        if (auto* tbl = dynamic_cast<TTblData*>(d2Obj))
            f = tbl->Flds.Find(FldName);
        else if (auto* viw = dynamic_cast<TViwData*>(d2Obj))
            f = viw->Flds.Find(FldName);
        // A target that is neither a table nor a view, with a leftover field name, gets no link
        // either.
        if (!f) return;
        LinkDepend(d1Obj, f, {}, aPosX, aPosY);
        return;
    }

    // Each link is stored twice: as a UseOf entry on the user and as a UseIn entry on the used
    // object. Each half has its own copy of field name and position, and the create and drop
    // passes walk one side each.
    d1Obj->UseOf().push_back(makeEntry(d2Obj, FldName, aPosX, aPosY));
    d2Obj->UseIn().push_back(makeEntry(d1Obj, FldName, aPosX, aPosY));
}

// Strips every link to aObj from each object in the container's lists and from the columns of its
// tables and views, so those entries stop pointing at it.
void TCustomObjs::RemoveDepend(const TDbObj* aObj) {
    if (!aObj) return;
    for (const auto& list : fLists) {
        for (const auto& e : list) {
            removeFrom(e.Obj.get(), aObj);
            if (auto* tbl = dynamic_cast<TTblData*>(e.Obj.get()))
                for (const auto& f : tbl->Flds)
                    removeFrom(f.Obj.get(), aObj);
            if (auto* viw = dynamic_cast<TViwData*>(e.Obj.get()))
                for (const auto& f : viw->Flds)
                    removeFrom(f.Obj.get(), aObj);
        }
    }
}

// True when an active link shows another object that uses this one and is still created, meaning a
// user must be dropped first; self-links are ignored.
bool TDbObj::UseInActive() const {
    for (const auto& e : fUseIn)
        if (e->Active && e->Obj && e->Obj != this && e->Obj->ObjCreated()) return true;
    return false;
}

// True when an active link names another object this one uses that is not created yet.
bool TDbObj::UseOfActive() const {
    for (const auto& e : fUseOf)
        if (e->Active && e->Obj && e->Obj != this && !e->Obj->ObjCreated()) return true;
    return false;
}

// ---- create pass ----

void TDbObj::CreateDependDef() {
    // Dependencies are created first, so their statements reach the executor ahead of this
    // object's.
    DoBeforeCreate();
    TCustomSQLExec* exec = SQLExec();
    // For PostgreSQL, the executor's current schema is switched to this object's schema before
    // anything is added.
    if (exec && DatabaseType() == TDatabaseType::dbPostgreSQL) exec->SetCurrentSchema(fSchema);

    if (!ObjCreated()) {
        auto* prc = dynamic_cast<TPrcData*>(this);
        // Procedures and triggers do not mark themselves created in their branch; the
        // SetObjCreated(true) after the comment step covers them.
        if (prc) {
            if (exec)
                exec->Add(CreateDef(), TStatType::stProcedure, fObjName, TDbObject::dboProcedure,
                          TDbOperation::odbCreate);
        } else if (auto* trg = dynamic_cast<TTrgData*>(this)) {
            if (exec)
                exec->Add(CreateDef(), TStatType::stTrigger, fObjName, TDbObject::dboTrigger,
                          TDbOperation::odbCreate);
            // A trigger keeps the body it was created with and switches off its UseIn entries, so
            // later passes do not follow what uses it.
            trg->CreatedBody = Body();
            for (auto& e : fUseIn)
                e->Active = false;
        } else {
            auto* fld = dynamic_cast<TFldData*>(this);
            // Only a plain column statement carries its owner's name.
            const std::string ownName =
                (fld && fObjType == TDbObject::dboField) ? fld->OwnName : std::string();
            if (exec) {
                if (auto* st = exec->Add(CreateDef(), TStatType::stStatement, ObjFullName(), fObjType,
                                         TDbOperation::odbCreate, ownName)) {
                    st->Shema = fSchema; // lets the upgrade filter judge the qualified name
                    st->Object = this;
                }
            }
            SetObjCreated(true);
        }
        // Tables and indexes add their comments in their own steps.
        const bool commented = dynamic_cast<TFldData*>(this) || prc || dynamic_cast<TViwData*>(this) ||
                               dynamic_cast<TGnrData*>(this) || dynamic_cast<TCtrData*>(this) ||
                               dynamic_cast<TDmnData*>(this);
        const bool withComment = commented && !Description().empty();
        // A comment statement follows only when the description is set and descriptions are among
        // the compared objects.
        if (exec && withComment && CompareObjects().contains(TCmpObjType::coDescription))
            exec->AddDescription(this);
        SetObjCreated(true);
    }
    DoAfterCreate();
}

void TDbObj::DoBeforeCreate() {
    auto* selfFld = dynamic_cast<TFldData*>(this);
    auto* selfTbl = dynamic_cast<TTblData*>(this);

    // Entries that name a column's own owner are switched off first, so a column does not create
    // its owner through its links.
    if (selfFld)
        for (auto& e : fUseOf)
            if (e->ObjName() == selfFld->OwnName) e->Active = false;

    // Walks UseOf by index, handling each dependency by kind. An entry is mostly switched off
    // before it is followed, which stops the recursion on cycles.
    for (std::size_t i = 0; i < fUseOf.size(); ++i) {
        TDependObj* e = fUseOf[i].get();
        TDbObj* obj = e->Obj;
        if (!e->Active || !obj) continue;

        // A whole-table dependency. For a computed column, the table is created with
        // SkipComputedDef set unless the column reads another computed column of that same table,
        // and the previous flag is restored afterwards. Example: computed column C of T reading
        // only plain columns gets T built without its computed columns. A table never creates
        // itself here.
        if (auto* tbl = dynamic_cast<TTblData*>(obj); tbl && e->ObjField.empty()) {
            e->Active = false;
            if (selfFld && selfFld->Computed()) {
                // A computed column needs its table without the computed columns, unless it
                // reads another computed column of that table.
                bool readsComputed = false;
                for (const auto& u : fUseOf) {
                    const auto* f = dynamic_cast<const TFldData*>(u->Obj);
                    if (f && f->Computed() && f->OwnObj == tbl) readsComputed = true;
                }
                const bool previous = tbl->SkipComputedDef();
                tbl->SetSkipComputedDef(!readsComputed);
                tbl->CreateDependDef();
                tbl->SetSkipComputedDef(previous);
            } else if (!selfTbl || tbl != this) {
                tbl->CreateDependDef();
            }
            continue;
        }
        // A dependency already created needs nothing, and its entry stays active.
        if (obj->ObjCreated()) continue;

        auto* fld = dynamic_cast<TFldData*>(obj);
        if (fld && selfTbl) {
            // A table never creates its own column first.
            if (fld->OwnName == fObjName) e->Active = false;
            if (fld->OwnObj == this || fld->OwnName == fObjName) continue;
        }
        // A table column is created on its own, with its entry switched off.
        if (isColumnOfTable(obj)) {
            e->Active = false;
            if (!obj->ObjCreated()) obj->CreateDependDef();
            continue;
        }
        // A trigger on a view creates the view but leaves the entry on.
        if (dynamic_cast<TTrgData*>(this) && dynamic_cast<TViwData*>(obj)) {
            obj->CreateDependDef();
            continue;
        }
        // A procedure is created only when the target container has no procedure of that name;
        // otherwise the entry stays on and nothing is created.
        if (dynamic_cast<TPrcData*>(obj)) {
            TCustomObjs* target = fObjs ? fObjs->ObjsTarget() : nullptr;
            if (!target || !target->Prc.Find(obj->ObjName())) {
                e->Active = false;
                obj->CreateDependDef();
            }
            continue;
        }
        // Other kinds of dependency fall through the loop untouched.
        if (dynamic_cast<TViwData*>(obj)) {
            e->Active = false;
            if (obj != this && !obj->ObjCreated()) obj->CreateDependDef();
            continue;
        }
    }
}

// ---- drop pass ----

void TDbObj::DropDependDef() {
    // Only created objects are dropped. A table or generator still listed by name in the master
    // container is kept, and no drop statement is queued for it.
    if (!ObjCreated()) return;
    if (fObjs && (fObjType == TDbObject::dboTable || fObjType == TDbObject::dboGenerator)) {
        if (TCustomObjs* master = fObjs->ObjsMaster()) {
            const TObjList& list = fObjType == TDbObject::dboTable ? master->Tbl : master->Gnr;
            if (list.Find(fObjName)) return;
        }
    }

    DoBeforeDrop();

    if (ObjCreated()) {
        // The columns of a table or view are marked not created along with it, so a later create
        // pass builds them again.
        if (auto* tbl = dynamic_cast<TTblData*>(this))
            for (const auto& f : tbl->Flds)
                f.Obj->SetObjCreated(false);
        if (auto* viw = dynamic_cast<TViwData*>(this))
            for (const auto& f : viw->Flds)
                f.Obj->SetObjCreated(false);

        std::string name = fObjName;
        // A TCtrData without a name is dropped under its SysName.
        if (name.empty() && dynamic_cast<TCtrData*>(this)) name = SysName;
        auto* fld = dynamic_cast<TFldData*>(this);
        const std::string ownName = fld ? fld->OwnName : std::string();
        if (TCustomSQLExec* exec = SQLExec()) {
            if (auto* st = exec->Add(DropDef(), TStatType::stStatement, name, fObjType, TDbOperation::odbDrop,
                                     ownName)) {
                st->Shema = fSchema; // lets the upgrade filter judge the qualified name
                st->Object = this;
            }
        }
        SetObjCreated(false);
    }
    DoAfterDrop();
}

void TDbObj::DoBeforeDrop() {
    auto* selfFld = dynamic_cast<TFldData*>(this);
    const bool selfIsView = dynamic_cast<TViwData*>(this) != nullptr;
    const bool selfIsPrc = dynamic_cast<TPrcData*>(this) != nullptr;

    // Walks UseIn by index, handling each created user by kind before this object's own drop is
    // queued.
    for (std::size_t i = 0; i < fUseIn.size(); ++i) {
        TDependObj* e = fUseIn[i].get();
        TDbObj* user = e->Obj;
        if (selfFld && e->ObjName() == selfFld->OwnName) e->Active = false;
        if (!user || user == this) continue;
        // A created view user is reactivated even if an earlier pass switched its entry off; any
        // user that is not created is skipped.
        if (dynamic_cast<TViwData*>(user) && user->ObjCreated())
            e->Active = true;
        else if (!user->ObjCreated())
            e->Active = false;
        if (!e->Active) continue;

        auto* userFld = dynamic_cast<TFldData*>(user);
        // The procedure stays created. On dbSybaseASE its body is left as is.
        if (auto* prc = dynamic_cast<TPrcData*>(user)) {
            // The procedure will be altered to a stub: its body is emptied.
            if (!prc->Body().empty() && DatabaseType() != TDatabaseType::dbSybaseASE) prc->SetBody({});
            e->Active = false;
        } else if (selfIsView && userFld && userFld->Computed()) {
            e->Active = false;
            user->DropDependDef();
        } else if (dynamic_cast<TViwData*>(user)) {
            e->Active = false;
            user->DropDependDef();
            user->SetObjCreated(false);
        } else if (selfIsPrc && userFld && e->viwObj) {
            e->Active = false;
            e->viwObj->DropDependDef();
        } else if (dynamic_cast<TTrgData*>(user)) {
            e->Active = false;
            user->DropDependDef();
        } else if (dynamic_cast<TGntData*>(user)) {
            e->Active = false;
            user->SetObjCreated(false);
        }
    }

    // A procedure empties its own body and switches off what it uses. It then drops its remaining
    // active, created users, and for a column user only the entry's viwObj is dropped.
    if (selfIsPrc) {
        if (!Body().empty()) {
            SetBody({});
            for (auto& e : fUseOf)
                e->Active = false;
        }
        for (std::size_t i = 0; i < fUseIn.size(); ++i) {
            TDependObj* e = fUseIn[i].get();
            if (!e->Active || !e->Obj || e->Obj == this || !e->Obj->ObjCreated()) continue;
            e->Active = false;
            if (dynamic_cast<TFldData*>(e->Obj)) {
                if (e->viwObj) e->viwObj->DropDependDef();
            } else {
                e->Obj->DropDependDef();
            }
        }
    }
}

} // namespace qav::structure

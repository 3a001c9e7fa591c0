// Schema steps of the comparison. The schema "public" is never created, commented or dropped.

#include <string>

#include "compare/comparer.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/kinds/sch_data.h"
#include "structure/sql_exec.h"

namespace qav::compare {

using structure::TDatabaseType;
using structure::TDbObj;

namespace {

bool hasSchemas(const structure::TCustomObjs* objs) {
    if (!objs) return false;
    switch (objs->DatabaseType()) {
    case TDatabaseType::dbPostgreSQL:
    case TDatabaseType::dbMSSQL:
    case TDatabaseType::dbOracle:
    case TDatabaseType::dbDB2:
        return true;
    default:
        return false;
    }
}

bool isPublic(const TDbObj* sch) {
    return sch->ObjName() == "public";
}

/// Whether the script drops the object of schema @p schema named @p name: a target object of
/// that name no longer created by the time the schemas are dropped.
bool droppedByScript(const structure::TCustomObjs& target, const std::string& schema,
                     const std::string& name) {
    using structure::TObjListId;
    for (const auto id :
         {TObjListId::Tbl, TObjListId::Viw, TObjListId::Gnr, TObjListId::Dmn, TObjListId::Prc,
          TObjListId::Udf, TObjListId::Opr, TObjListId::Opc, TObjListId::Cnv, TObjListId::Clt})
        for (const auto& entry : target.List(id)) {
            const TDbObj* obj = entry.Obj.get();
            if (obj->ObjName() == name && obj->Schema() == schema) return !obj->ObjCreated();
        }
    return false;
}

} // namespace

void TDBComparer::CreateSchemas() {
    auto* m = MObjs();
    auto* exec = SQLExec();
    if (!m || !exec || !hasSchemas(TObjs())) return;
    for (const auto& entry : m->Sch) {
        TDbObj* sch = entry.Obj.get();
        if (isPublic(sch) || (sch->RefObj() && sch->ObjCreated())) continue;
        const bool wasCreated = sch->ObjCreated();
        sch->CreateDependDef();
        // Its comment too: the comment step below only looks at schemas that have a twin.
        if (!wasCreated && sch->ObjCreated() && !sch->Description().empty()) exec->AddDescription(sch);
    }
}

void TDBComparer::UpdateSchemaDescriptions() {
    auto* m = MObjs();
    auto* exec = SQLExec();
    if (!m || !exec || !hasSchemas(TObjs())) return;
    for (const auto& entry : m->Sch) {
        TDbObj* sch = entry.Obj.get();
        if (isPublic(sch) || !sch->RefObj()) continue;
        if (sch->Description() != sch->RefObj()->Description()) exec->AddDescription(sch);
    }
}

void TDBComparer::DropSchemas() {
    auto* t = TObjs();
    if (!t || !hasSchemas(t)) return;
    for (const auto& entry : t->Sch) {
        TDbObj* sch = entry.Obj.get();
        if (isPublic(sch) || sch->RefObj() || !sch->ObjCreated()) continue;
        // DROP SCHEMA without CASCADE fails while anything remains in it: a schema still
        // holding objects the script leaves in place stays, with a warning naming them.
        std::string kept;
        if (const auto* data = dynamic_cast<const structure::TSchData*>(sch)) {
            for (const std::string& member : data->Members) {
                const auto tab = member.find('\t');
                if (tab == std::string::npos) continue;
                if (droppedByScript(*t, sch->ObjName(), member.substr(tab + 1))) continue;
                kept += (kept.empty() ? "" : ", ") + member.substr(0, tab) + " " + member.substr(tab + 1);
            }
        }
        if (!kept.empty()) {
            const std::string text = "Schema " + sch->ObjName() +
                                     " is left in place: it holds objects the upgrade does not drop (" +
                                     kept + ")";
            fWrnScript.push_back(text);
            if (auto* exec = SQLExec()) exec->DoMsgWrn(text, sch);
            continue;
        }
        sch->DropDependDef();
    }
}

} // namespace qav::compare

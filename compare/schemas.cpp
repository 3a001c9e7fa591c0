// Schema steps of the comparison. The schema "public" is never created, commented or dropped.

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
        sch->DropDependDef();
    }
}

} // namespace qav::compare

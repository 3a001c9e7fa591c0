// Comments of paired views, sequences, constraints, domains and types: set where the master's
// differs (an object made by this script got its comment when it was made; tables, columns,
// indexes and schemas have steps of their own).

#include <set>
#include <string>
#include <utility>

#include "compare/comparer.h"
#include "structure/custom_objs.h"
#include "structure/db_obj.h"
#include "structure/sql_exec.h"

namespace qav::compare {

void TDBComparer::UpdateDescriptions() {
    auto* m = MObjs();
    auto* exec = SQLExec();
    if (!m || !exec || !fCompareObjects.contains(structure::TCmpObjType::coDescription)) return;
    std::set<std::pair<structure::TDbObject, std::string>> made;
    for (int i = 0; i < exec->StatementsCount(); ++i) {
        const structure::TStatement* st = exec->Statements(i);
        if (st->Operation == structure::TDbOperation::odbCreate) made.emplace(st->ObjType, st->ObjName);
    }
    bool opened = false;
    for (structure::TObjList* list : {&m->Viw, &m->Gnr, &m->Ctr, &m->Dmn}) {
        for (int i = 0; i < list->Count(); ++i) {
            structure::TDbObj* obj = list->Objects(i);
            structure::TDbObj* twin = obj->RefObj();
            if (!twin || obj->CompExclude || obj->Description() == twin->Description()) continue;
            if (made.count({obj->ObjType(), obj->ObjFullName()}) ||
                made.count({obj->ObjType(), obj->ObjName()}))
                continue;
            BeginSection(opened, "/* Comments... */");
            exec->AddDescription(obj);
        }
    }
    EndSection(opened);
}

} // namespace qav::compare

// Domain and type steps: create missing, alter changed checks, drop target-only ones.

#include <string>

#include "compare/comparer.h"
#include "structure/custom_objs.h"
#include "structure/kinds/dmn_data.h"
#include "structure/kinds/viw_data.h"
#include "structure/sql_exec.h"

namespace qav::compare {

using structure::TDbObject;
using structure::TDbOperation;
using structure::TDmnData;
using structure::TStatType;
using structure::TViwData;

void TDBComparer::CreateDomains() {
    auto* m = MObjs();
    if (!m || !SQLExec()) return;
    bool opened = false;
    for (const auto& entry : m->Dmn) {
        structure::TDbObj* dmn = entry.Obj.get();
        if (dmn->CompExclude || dmn->RefObj() || dmn->ObjCreated()) continue;
        BeginSection(opened, "/* Create Domains... */");
        dmn->CreateDependDef();
    }
    // This group has no closing empty line.
}

void TDBComparer::AlterDomains() {
    auto* m = MObjs();
    auto* exec = SQLExec();
    if (!m || !exec) return;
    for (const auto& entry : m->Dmn) {
        auto* dmn = dynamic_cast<TDmnData*>(entry.Obj.get());
        auto* twin = dmn ? dynamic_cast<TDmnData*>(dmn->RefObj()) : nullptr;
        if (!twin || dmn->CompExclude) continue;
        // A domain against a type, or two kinds of type: nothing converts one into the other in
        // place; the difference is reported, never passed over.
        if (dmn->IsType() != twin->IsType() || (dmn->IsType() && dmn->TypType != twin->TypType)) {
            SQLExec()->DoMsgErr(std::string(dmn->IsType() ? "Type " : "Domain ") + dmn->ObjFullName() +
                                    ": the target's object of that name is of another kind",
                                dmn);
            continue;
        }
        if (dmn->IsType()) {
            // Composite types on both sides: their attributes.
            if (dmn->TypType == 'c' && twin->TypType == 'c') alterTypeAttributes(*dmn, *twin);
            // Enumerations: labels added came first (AddEnumValues); removed or reordered here.
            if (dmn->TypType == 'e' && twin->TypType == 'e') alterEnum(*dmn, *twin);
            continue;
        }
        // A new base type makes the domain again, with the master's checks, nullability and
        // default.
        const auto baseText = [](const TDmnData& d) {
            return d.fData->TypeText.empty() ? d.fData->FieldTypeDef() : d.fData->TypeText;
        };
        if (baseText(*dmn) != baseText(*twin)) {
            rebaseDomain(*dmn, *twin);
            continue;
        }
        for (const std::string& text : dmn->AlterCheckDefs(*twin)) {
            if (auto* st = exec->Add(text, TStatType::stStatement, dmn->ObjName(), TDbObject::dboDomain,
                                     TDbOperation::odbAlter))
                st->Shema = dmn->Schema();
            fWrnScript.push_back("Domain " + dmn->ObjFullName() + ": Alter constraint");
        }
        alterDomainColumn(*dmn, *twin);
    }
}

void TDBComparer::DropDomains() {
    auto* t = TObjs();
    if (!t || !SQLExec()) return;
    bool opened = false;
    for (const auto& entry : t->Dmn) {
        structure::TDbObj* dmn = entry.Obj.get();
        if (dmn->CompExclude || dmn->RefObj() || !dmn->ObjCreated()) continue;
        BeginSection(opened, "/* Drop domains... */");
        dmn->DropDependDef();
    }
    // This group has no closing empty line.

    // Views marked for re-creation by a column change are dropped and made again from the master.
    for (const auto& entry : t->Viw) {
        auto* viw = dynamic_cast<TViwData*>(entry.Obj.get());
        if (!viw || !viw->ReCreate()) continue;
        viw->DropDependDef();
        if (auto* twin = dynamic_cast<TViwData*>(viw->RefObj())) {
            twin->CreateDependDef();
            viw->SetCurrentDefinition(twin->CurrentDefinition());
            twin->SetReCreate(false);
        }
        viw->SetReCreate(false);
    }
}

} // namespace qav::compare

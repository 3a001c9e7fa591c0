// Extension steps (PostgreSQL only): create missing, move and update changed; an extension of
// the target only is left in place with a warning, since dropping it would drop whatever of
// the customer's uses its types, functions and operators.

#include <string>

#include "compare/comparer.h"
#include "structure/custom_objs.h"
#include "structure/kinds/ext_data.h"
#include "structure/sql_exec.h"

namespace qav::compare {

using structure::TDbObject;
using structure::TDbOperation;
using structure::TExtData;
using structure::TStatType;

void TDBComparer::CreateExtensions() {
    auto* m = MObjs();
    auto* t = TObjs();
    auto* exec = SQLExec();
    if (!m || !t || !exec) return;
    bool opened = false;
    for (const auto& entry : m->Ext) {
        auto* ext = dynamic_cast<TExtData*>(entry.Obj.get());
        if (!ext || ext->CompExclude) continue;
        auto* twin = dynamic_cast<TExtData*>(ext->RefObj());
        if (!twin) {
            if (ext->ObjCreated()) continue;
            BeginSection(opened, "/* Create extensions... */");
            ext->CreateDependDef();
            continue;
        }
        for (const std::string& text : ext->AlterDefs(*twin)) {
            BeginSection(opened, "/* Create extensions... */");
            exec->Add(text, TStatType::stStatement, ext->ObjName(), TDbObject::dboExtension,
                      TDbOperation::odbAlter);
        }
    }
    EndSection(opened);

    for (const auto& entry : t->Ext) {
        auto* ext = dynamic_cast<TExtData*>(entry.Obj.get());
        if (!ext || ext->CompExclude || ext->RefObj()) continue;
        const std::string text = "Extension " + ext->ObjName() + " is in the target only: it stays";
        fWrnScript.push_back(text);
        exec->DoMsgWrn(text, ext);
    }
}

} // namespace qav::compare

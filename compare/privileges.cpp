// Privilege step (PostgreSQL only): the privileges roles hold on tables, views and sequences.
// Runs after every relation is made: a grantee whose privileges differ has them revoked and
// granted again as the master has them; a grantee the master lacks has them revoked. A grantee
// role the target's cluster lacks is a warning (roles are never created here).

#include "compare/comparer.h"
#include "structure/custom_objs.h"
#include "structure/kinds/gnt_data.h"
#include "structure/sql_exec.h"

namespace qav::compare {

using structure::TDbObject;
using structure::TDbOperation;
using structure::TGntData;
using structure::TStatType;

namespace {

/// Privileges, not a policy or row security filed in the same list.
TGntData* asGrant(structure::TDbObj* obj) {
    return dynamic_cast<TGntData*>(obj);
}

bool hasRelation(const structure::TCustomObjs& objs, const std::string& key) {
    return objs.Tbl.Find(key) || objs.Viw.Find(key) || objs.Gnr.Find(key);
}

} // namespace

void TDBComparer::ComparePrivileges() {
    auto* m = MObjs();
    auto* t = TObjs();
    if (!m || !t || !SQLExec()) return;
    bool opened = false;
    const char* header = "/* Privileges... */";

    for (const auto& entry : t->Gnt) {
        TGntData* gnt = asGrant(entry.Obj.get());
        if (!gnt || gnt->CompExclude || !gnt->ObjCreated()) continue;
        auto* twin = asGrant(gnt->RefObj());
        if (twin && twin->Def() == gnt->Def()) continue;
        // Privileges on a relation the master drops go with it.
        if (!twin && !hasRelation(*m, gnt->Schema() + "." + gnt->ObjName())) continue;
        BeginSection(opened, header);
        SQLExec()->Add(gnt->DropDef(), TStatType::stStatement, gnt->ObjName(), TDbObject::dboGrant,
                       TDbOperation::odbDrop);
        gnt->SetObjCreated(false);
    }

    for (const auto& entry : m->Gnt) {
        TGntData* gnt = asGrant(entry.Obj.get());
        if (!gnt || gnt->CompExclude || gnt->ObjCreated()) continue;
        if (gnt->Grantee != "PUBLIC" && !t->Rol.Find(gnt->Grantee)) {
            const std::string text = "Privileges on " + gnt->Schema() + "." + gnt->ObjName() +
                                     " are not granted: role " + gnt->Grantee +
                                     " does not exist on the target";
            fWrnScript.push_back(text);
            SQLExec()->DoMsgWrn(text, gnt);
            continue;
        }
        BeginSection(opened, header);
        SQLExec()->SetCurrentSchema(gnt->Schema());
        for (const auto& statement : gnt->GrantStatements())
            SQLExec()->Add(statement, TStatType::stStatement, gnt->ObjName(), TDbObject::dboGrant,
                           TDbOperation::odbCreate);
        gnt->SetObjCreated(true);
    }
    EndSection(opened);
}

} // namespace qav::compare

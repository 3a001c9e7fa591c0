// Row-level security steps (PostgreSQL only): changed and target-only policies are dropped
// before the table and routine work; after it the tables' row security flags are set and the
// missing policies made. A policy for a role the target's cluster lacks is not made: it is a
// warning (roles are never created here).

#include "compare/comparer.h"
#include "structure/custom_objs.h"
#include "structure/kinds/pol_data.h"
#include "structure/sql_exec.h"

namespace qav::compare {

using structure::TDbObject;
using structure::TDbOperation;
using structure::TPolData;
using structure::TRlsData;
using structure::TStatType;

namespace {

void setFlag(TDBComparer& cmp, TRlsData& rls, bool force, bool on) {
    cmp.SQLExec()->Add(rls.FlagDef(force, on), TStatType::stStatement, rls.ObjName(), TDbObject::dboTable,
                       TDbOperation::odbAlter);
}

} // namespace

void TDBComparer::DropPolicies() {
    auto* t = TObjs();
    if (!t || !SQLExec()) return;
    bool opened = false;
    for (const auto& entry : t->Gnt) {
        auto* pol = dynamic_cast<TPolData*>(entry.Obj.get());
        if (!pol || pol->CompExclude || !pol->ObjCreated()) continue;
        if (pol->RefObj() && pol->RefObj()->Def() == pol->Def()) continue;
        BeginSection(opened, "/* Drop policy... */");
        pol->DropDependDef();
    }
    EndSection(opened);
}

void TDBComparer::CreatePolicies() {
    auto* m = MObjs();
    auto* t = TObjs();
    if (!m || !t || !SQLExec()) return;
    bool opened = false;
    const char* header = "/* Row level security... */";

    for (const auto& entry : m->Gnt) {
        auto* rls = dynamic_cast<TRlsData*>(entry.Obj.get());
        if (!rls) continue;
        auto* twin = dynamic_cast<TRlsData*>(rls->RefObj());
        const bool enabled = twin && twin->Enabled;
        const bool forced = twin && twin->Forced;
        if (rls->Enabled == enabled && rls->Forced == forced) continue;
        BeginSection(opened, header);
        if (rls->Enabled != enabled) setFlag(*this, *rls, false, rls->Enabled);
        if (rls->Forced != forced) setFlag(*this, *rls, true, rls->Forced);
    }
    // A table the master keeps without row security has it switched off.
    for (const auto& entry : t->Gnt) {
        auto* rls = dynamic_cast<TRlsData*>(entry.Obj.get());
        if (!rls || rls->RefObj() || !m->Tbl.Find(rls->Schema() + "." + rls->ObjName())) continue;
        BeginSection(opened, header);
        if (rls->Enabled) setFlag(*this, *rls, false, false);
        if (rls->Forced) setFlag(*this, *rls, true, false);
    }

    for (const auto& entry : m->Gnt) {
        auto* pol = dynamic_cast<TPolData*>(entry.Obj.get());
        if (!pol || pol->CompExclude || pol->ObjCreated()) continue;
        std::string missing;
        for (const auto& role : pol->Roles)
            if (role != "PUBLIC" && !t->Rol.Find(role)) missing = role;
        if (!missing.empty()) {
            const std::string text = "Policy " + pol->ObjName() + " on " + pol->Schema() + "." +
                                     pol->TblName + " is not made: role " + missing +
                                     " does not exist on the target";
            fWrnScript.push_back(text);
            SQLExec()->DoMsgWrn(text, pol);
            continue;
        }
        BeginSection(opened, header);
        pol->CreateDependDef();
    }
    EndSection(opened);
}

} // namespace qav::compare

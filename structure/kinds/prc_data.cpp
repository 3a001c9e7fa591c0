/*
 * Gives a routine its key, its drop statement, its creation order and a replace check. The key and
 * DROP carry ArgTypes so that overloads stay apart. DoBeforeCreate creates any missing domains the
 * routine uses before the base step. Replaces tells whether CREATE OR REPLACE can turn the target
 * into this routine.
 */
#include "structure/kinds/prc_data.h"

#include "structure/depend_obj.h"
#include "structure/kinds/dmn_data.h"

namespace qav::structure {

TPrcData::TPrcData(TCustomObjs* aObjs) : TDbObj(aObjs) {
    fObjType = TDbObject::dboProcedure;
}

std::string TPrcData::ObjKeyDef() {
    return (fSchema.empty() ? std::string() : fSchema + ".") + fObjName + "(" + ArgTypes + ")";
}

std::string TPrcData::KindWord() const {
    // Kinds 'f' and 'w' both yield FUNCTION.
    return Kind == 'p' ? "PROCEDURE" : "FUNCTION";
}

std::string TPrcData::DropDef() {
    const std::string schema = fSchema.empty() ? std::string() : QuoteIdent(fSchema) + ".";
    return "DROP " + KindWord() + " " + schema + QuoteIdent(fObjName) + "(" + ArgTypes + ")";
}

void TPrcData::DoBeforeCreate() {
    for (std::size_t i = 0; i < fUseOf.size(); ++i) {
        TDependObj* e = fUseOf[i].get();
        // Only active entries whose object is a domain not yet created are handled; each is
        // deactivated first.
        if (!e->Active || !e->Obj || e->Obj->ObjCreated() || !dynamic_cast<TDmnData*>(e->Obj)) continue;
        e->Active = false;
        e->Obj->CreateDependDef();
    }
    TDbObj::DoBeforeCreate();
}

bool TPrcData::Replaces(const TPrcData& target) const {
    // This routine may have more argument defaults but not fewer. Example: a target with 2
    // defaults and this routine with 1 fails.
    if (Kind != target.Kind || Result != target.Result || ArgDefaults < target.ArgDefaults) return false;
    if (InArgNames.size() != target.InArgNames.size()) return false;
    for (std::size_t i = 0; i < InArgNames.size(); ++i)
        if (!target.InArgNames[i].empty() && InArgNames[i] != target.InArgNames[i]) return false;
    return true;
}

} // namespace qav::structure

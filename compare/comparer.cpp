/*
 * Drives a comparison: PrepareCompare checks that both structures are assigned and clears per-run
 * state. It then pairs each master object with the target object of the same key, and table or
 * view columns by name. It marks what counts as created and hands both containers one statement
 * holder. CompareDatabases then runs the per-kind steps in a fixed order, each gated by the
 * compared kinds and many by a PostgreSQL target. Assigning either structure registers a free
 * notification that unlinks the other container and clears the pointer when that structure is
 * freed.
 */
#include "compare/comparer.h"

#include <array>
#include <exception>

#include "compare/expr_normalizer.h"
#include "script/sql_exec.h"
#include "structure/custom_objs.h"
#include "structure/db_structure.h"
#include "structure/quoting.h"
#include "structure/kinds/tbl_data.h"
#include "structure/kinds/viw_data.h"

namespace qav::compare {

using structure::TCmpObjType;
using structure::TDatabaseType;
using structure::TDbObj;
using structure::TObjListId;

namespace {

// The lists that pairing and the created state walk, in their order.
constexpr std::array kPairedLists = {
    TObjListId::Sch, TObjListId::Dmn, TObjListId::Tbl, TObjListId::Prc, TObjListId::Trg, TObjListId::Gnr,
    TObjListId::Exc, TObjListId::Udf, TObjListId::Viw, TObjListId::Idx, TObjListId::Rol, TObjListId::Gnt,
    TObjListId::Ctr, TObjListId::Pkg, TObjListId::Def, TObjListId::Rul, TObjListId::Pbl, TObjListId::Opr,
    TObjListId::Opc, TObjListId::Cnv, TObjListId::Evt, TObjListId::Clt, TObjListId::Ext,
};

// Pairs two column lists by column name; the other list is searched from its start.
template <class List> void pairColumns(const List& from, const List& to) {
    // Links both ways; entries without an object are skipped, and a column whose name the other
    // list lacks stays unpaired.
    for (const auto& entry : from) {
        if (!entry.Obj) continue;
        if (auto* twin = to.Find(entry.Name)) {
            entry.Obj->SetRefObj(twin);
            twin->SetRefObj(entry.Obj.get());
        }
    }
}

// Pairs objects of the same list whose ObjKeyDef the other container finds, linking both ways.
void pairContainers(structure::TCustomObjs& from, structure::TCustomObjs& to) {
    for (const auto id : kPairedLists) {
        const auto& source = from.List(id);
        const auto& other = to.List(id);
        for (const auto& entry : source) {
            TDbObj* obj = entry.Obj.get();
            TDbObj* twin = other.Find(obj->ObjKeyDef());
            if (!twin) continue;
            obj->SetRefObj(twin);
            twin->SetRefObj(obj);
            // Columns are paired only when both sides are tables or both are views.
            if (auto* tbl = dynamic_cast<structure::TTblData*>(obj)) {
                if (auto* twinTbl = dynamic_cast<structure::TTblData*>(twin))
                    pairColumns(tbl->Flds, twinTbl->Flds);
            } else if (auto* viw = dynamic_cast<structure::TViwData*>(obj)) {
                if (auto* twinViw = dynamic_cast<structure::TViwData*>(twin))
                    pairColumns(viw->Flds, twinViw->Flds);
            }
        }
    }
}

// In the master an object counts as created only when it has a twin, so the create steps pick the
// unpaired ones; every target object counts as created, since it already exists. Table columns get
// the same rule, view columns are left untouched.
void markContainer(structure::TCustomObjs& objs, bool master) {
    for (const auto id : kPairedLists) {
        for (const auto& entry : objs.List(id)) {
            TDbObj* obj = entry.Obj.get();
            obj->SetObjCreated(master ? obj->RefObj() != nullptr : true);
            if (auto* tbl = dynamic_cast<structure::TTblData*>(obj)) {
                for (const auto& col : tbl->Flds)
                    if (col.Obj) col.Obj->SetObjCreated(master ? col.Obj->RefObj() != nullptr : true);
            }
        }
    }
}

} // namespace

// Seventeen kinds; coProcedure, coTrigger and coRule are absent, so with this set CompareDatabases
// skips the trigger, policy, privilege, rule-creation and function-drop steps and the defaults
// pass of CreateConstraints.
structure::TCmpObjSetType InstallerCompareObjects() {
    return {TCmpObjType::coDomain,     TCmpObjType::coGenerator, TCmpObjType::coException,
            TCmpObjType::coTable,      TCmpObjType::coView,      TCmpObjType::coIndex,
            TCmpObjType::coRole,       TCmpObjType::coGrant,     TCmpObjType::coRoleGrant,
            TCmpObjType::coUserGrant,  TCmpObjType::coObjGrant,  TCmpObjType::coPrimaryKey,
            TCmpObjType::coForeignKey, TCmpObjType::coUnique,    TCmpObjType::coCheck,
            TCmpObjType::coDefault,    TCmpObjType::coCtrDefault};
}

TCustomDBComparer::TCustomDBComparer() = default;

// Unregisters both free notifications so a structure outliving the comparer no longer calls back
// into it.
TCustomDBComparer::~TCustomDBComparer() {
    if (fDBMaster) fDBMaster->RemoveFreeNotification(fMasterNotification);
    if (fDBTarget) fDBTarget->RemoveFreeNotification(fTargetNotification);
}

// Compares only when extraction succeeds; the base ExtractDatabases returns false, so nothing
// happens unless a subclass overrides it.
void TCustomDBComparer::ExtractAndCompareDatabases() {
    if (ExtractDatabases()) CompareDatabases();
}

// Quotes only for a PostgreSQL target; with no target or another server the name comes back as
// given.
std::string TCustomDBComparer::QuoteIdent(const std::string& Ident) const {
    if (fDBTarget && fDBTarget->DatabaseType() == TDatabaseType::dbPostgreSQL)
        return structure::pgQuoteIdent(Ident);
    return Ident;
}

void TCustomDBComparer::DoLogNextLine(const std::string& LogLine) {
    if (OnLogNextLine) OnLogNextLine(this, LogLine);
}

// Without a handler the message goes to a message box.
void TCustomDBComparer::DoErrorMessage(const std::string& ErrText) {
    if (OnErrorMessage)
        OnErrorMessage(this, ErrText);
    else
        structure::ShowMessageBox(ErrText);
}

structure::TCustomObjs* TCustomDBComparer::MObjs() const {
    return fDBMaster ? fDBMaster->Objs() : nullptr;
}
structure::TCustomObjs* TCustomDBComparer::TObjs() const {
    return fDBTarget ? fDBTarget->Objs() : nullptr;
}

// An assigned external holder wins over the one PrepareCompare creates.
structure::TCustomSQLExec* TCustomDBComparer::SQLExec() const {
    return fSQLExec ? fSQLExec : fInternalSQLExec.get();
}

void TCustomDBComparer::SetShowFullLog(bool value) {
    fShowFullLog = value;
}

// Links only when both structures are set and hold containers, so the second of the two
// assignments makes the link.
void TCustomDBComparer::relinkContainers() {
    auto* m = MObjs();
    auto* t = TObjs();
    if (m && t) {
        m->SetLinkedObjs(t);
        t->SetLinkedObjs(m);
    }
}

// The old master's notification is removed and both sides unlinked before switching, so no
// container stays linked to a structure no longer compared. The new notification clears fDBMaster
// when the structure is freed, after which MObjs returns null.
void TCustomDBComparer::SetDBStructureMaster(structure::TCustomDBStructure* value) {
    if (fDBMaster == value) return;
    if (fDBMaster) {
        fDBMaster->RemoveFreeNotification(fMasterNotification);
        if (auto* old = fDBMaster->Objs()) old->SetLinkedObjs(nullptr);
        if (auto* t = TObjs()) t->SetLinkedObjs(nullptr);
    }
    fDBMaster = value;
    if (fDBMaster) {
        fMasterNotification = fDBMaster->AddFreeNotification([this](structure::TCustomDBStructure*) {
            if (auto* t = TObjs()) t->SetLinkedObjs(nullptr);
            fDBMaster = nullptr;
        });
        if (auto* m = fDBMaster->Objs()) m->SetCompareRole(structure::TCompareRoleType::crMasterRole);
        relinkContainers();
    }
}

// Mirrors SetDBStructureMaster with the roles swapped.
void TCustomDBComparer::SetDBStructureTarget(structure::TCustomDBStructure* value) {
    if (fDBTarget == value) return;
    if (fDBTarget) {
        fDBTarget->RemoveFreeNotification(fTargetNotification);
        if (auto* old = fDBTarget->Objs()) old->SetLinkedObjs(nullptr);
        if (auto* m = MObjs()) m->SetLinkedObjs(nullptr);
    }
    fDBTarget = value;
    if (fDBTarget) {
        fTargetNotification = fDBTarget->AddFreeNotification([this](structure::TCustomDBStructure*) {
            if (auto* m = MObjs()) m->SetLinkedObjs(nullptr);
            fDBTarget = nullptr;
        });
        if (auto* t = fDBTarget->Objs()) t->SetCompareRole(structure::TCompareRoleType::crTargetRole);
        relinkContainers();
    }
}

TDBComparer::TDBComparer() = default;
TDBComparer::~TDBComparer() = default;

// Returns false silently when comparing is disallowed, and with an error naming the missing
// property otherwise; the target is checked first.
bool TDBComparer::PrepareCompare() {
    if (!fAllowCompare) return false;
    const std::string prefix = std::string(ClassName()) + "(" + Name + "): property ";
    if (!fDBTarget) {
        DoErrorMessage(prefix + "DBStructureTarget not assigned.");
        return false;
    }
    if (!fDBMaster) {
        DoErrorMessage(prefix + "DBStructureMaster not assigned.");
        return false;
    }
    auto& m = *MObjs();
    auto& t = *TObjs();
    fWrnScript.clear();
    fMsgMngr.Clear();
    fViewSameByServer.clear();
    fToValidate.clear();
    // Schema state a previous run left in both containers is cleared before pairing.
    for (auto* objs : {&m, &t}) {
        objs->CurrentSchema.clear();
        objs->CurrentSchemaPath.clear();
    }
    // Pairing must precede MarkCreatedObjects, which reads the twins it sets.
    LinkObjects();
    m.SetSourceDefinition();
    t.SetSourceDefinition();
    MarkCreatedObjects();
    if (OnBeforeCompare) OnBeforeCompare(this);

    // A holder is created only when none is available and is reused by later runs.
    if (!SQLExec()) {
        auto internal = std::make_unique<script::TSQLExec>();
        internal->OnErrorMessage = OnErrorMessage;
        internal->OnLogNextLine = OnLogNextLine;
        internal->OnProgressUpdate = OnProgressUpdate;
        fInternalSQLExec = std::move(internal);
    }
    auto* exec = SQLExec();
    // Emptied so the script holds only this run's statements.
    exec->Clear();
    m.SetSQLExec(exec);
    t.SetSQLExec(exec);
    fConnectionOptions.Assign(t.ConnectionOptions());
    // Stays on for the whole run; CompareDatabases turns it off at its end.
    m.SetGenTargetDef(true);
    DoLogNextLine("Comparing databases...");
    return true;
}

// Pairs from each side in turn, since each pass looks the other side up by the key of its own
// objects.
void TDBComparer::LinkObjects() {
    auto* m = MObjs();
    auto* t = TObjs();
    if (!m || !t) return;
    pairContainers(*m, *t);
    pairContainers(*t, *m);
}

void TDBComparer::MarkCreatedObjects() {
    auto* m = MObjs();
    auto* t = TObjs();
    if (!m || !t) return;
    markContainer(*m, true);
    markContainer(*t, false);
}

// Appends the normaliser's last error to the log line when there is one.
void TDBComparer::logUnanswered(const std::string& what) {
    DoLogNextLine("The server could not compare " + what +
                  (fExprNormalizer && !fExprNormalizer->lastError().empty()
                       ? ": " + fExprNormalizer->lastError()
                       : std::string()));
}

// An empty notice or one equal to the last reported is skipped, so a notice repeated over many
// calls shows once; setExprNormalizer clears the memory so a new normaliser's notice shows again.
void TDBComparer::reportNormalizerNotice() {
    if (!fExprNormalizer || fExprNormalizer->notice().empty() ||
        fExprNormalizer->notice() == fNormalizerNotice)
        return;
    fNormalizerNotice = fExprNormalizer->notice();
    DoErrorMessage(fNormalizerNotice);
}

// The header is written once per flag, before a step's first statement; a step with nothing to do
// leaves no header.
void TDBComparer::BeginSection(bool& opened, const std::string& header) {
    if (opened) return;
    SQLExec()->AddComment(header);
    opened = true;
}

// A section never opened adds nothing.
void TDBComparer::EndSection(bool opened) {
    if (opened) SQLExec()->AddComment("\r\n");
}

void TDBComparer::CompareDatabases() {
    if (!PrepareCompare()) return;
    const auto& kinds = fCompareObjects;
    const bool pg = fDBTarget->DatabaseType() == TDatabaseType::dbPostgreSQL;
    // Any of the four constraint kinds turns on both the drop and the create passes; those steps
    // filter by type themselves.
    const bool anyConstraint = kinds.contains(TCmpObjType::coPrimaryKey) ||
                               kinds.contains(TCmpObjType::coForeignKey) ||
                               kinds.contains(TCmpObjType::coUnique) || kinds.contains(TCmpObjType::coCheck);
    const auto has = [&kinds](TCmpObjType k) { return kinds.contains(k); };

    CompareTables();
    WriteScriptHeader();
    CreateSchemas();
    UpdateSchemaDescriptions();
    // What every later statement may use, each committed before anything that uses it.
    if (pg) CreateExtensions();
    if (pg && has(TCmpObjType::coDomain)) AddEnumValues();
    if (pg) CreateConversions();
    // Beyond the installer's kinds: triggers and policies go before what they use changes.
    const bool rowRules = pg && has(TCmpObjType::coTrigger);
    if (rowRules) {
        DropTriggers();
        DropPolicies();
    }
    if (pg) CreateFunctions(false);
    if (pg) {
        CreateOperators();
        CreateOperatorClasses();
    }
    // Constraints are dropped before indexes, views, domains and columns change, and made again
    // only after tables, indexes and sequences are in place.
    if (anyConstraint) DropConstraints();
    if (has(TCmpObjType::coDomain)) CreateDomains();
    if (has(TCmpObjType::coIndex)) DropIndexes();
    if (has(TCmpObjType::coView)) DropViews();
    if (has(TCmpObjType::coDomain)) AlterDomains();
    if (has(TCmpObjType::coTable)) {
        // Sequences are detached and those no column makes are created before the tables, which
        // need both generators and tables compared.
        if (has(TCmpObjType::coGenerator)) {
            DetachSequences();
            CreateSequencesFirst();
        }
        CreateTables();
        CreateFields();
        AlterTables();
        DropFieldsAndTables();
    }
    if (pg && has(TCmpObjType::coProcedure)) DropFunctions();
    // Second function pass: routines with a standard SQL body, once the tables exist.
    if (pg) CreateFunctions(true);
    if (has(TCmpObjType::coDomain)) DropDomains();
    if (has(TCmpObjType::coView)) {
        // A view that cannot be created is reported and the comparison goes on.
        try {
            CreateViews(true);
        } catch (const std::exception& e) {
            DoErrorMessage(e.what());
        }
        RecreateViews();
    }
    if (has(TCmpObjType::coRule)) CreateRules();
    if (has(TCmpObjType::coIndex)) {
        CreateIndexes();
        AlterIndexes();
    }
    if (has(TCmpObjType::coGenerator)) CreateSequences();
    if (anyConstraint) {
        // Non-default constraints first, then defaults; the defaults pass returns at once unless
        // procedures are compared, and validation follows both passes.
        CreateConstraints(false);
        CreateConstraints(true);
        ValidateConstraints();
    }
    // Second view pass: the plain views over tables that waited for a key created above.
    if (has(TCmpObjType::coView)) CreateViews(false);
    if (rowRules) {
        CreateTriggers();
        CreatePolicies();
        // Privileges are compared only inside this branch, so they need a PostgreSQL target and
        // coTrigger besides coObjGrant.
        if (has(TCmpObjType::coObjGrant)) ComparePrivileges();
    }
    if (has(TCmpObjType::coGenerator)) {
        AlterSequences();
        DropSequences();
    }
    // Target-only PostgreSQL operator classes, operators, conversions and rules go after every
    // create and alter step.
    if (pg) {
        DropOperatorClasses();
        DropOperators();
        DropConversions();
        RecreateRules();
        DropRules();
    }
    DropSchemas();
    UpdateDescriptions();
    if (OnAfterCompare) OnAfterCompare(this);
    // Undoes the flag PrepareCompare set, after OnAfterCompare has run.
    MObjs()->SetGenTargetDef(false);
}

} // namespace qav::compare

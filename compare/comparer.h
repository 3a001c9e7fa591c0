#pragma once
// The comparer: pairs the objects of a master and a target structure and appends to a script
// holder the statements that turn the target into the master.
//
// The driver (CompareDatabases, pairing, created state) lives in comparer.cpp; each group of
// per-kind steps has a file of its own (tables.cpp, constraints.cpp, indexes.cpp, ...).

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "structure/messages.h"
#include "structure/options.h"
#include "structure/types.h"

namespace qav::structure {
class TCustomDBStructure;
class TCustomObjs;
class TCustomSQLExec;
class TCtrData;
class TDbObj;
class TDmnData;
class TIdxData;
class TTblData;
class TViwData;
enum class TConstraintType : std::uint8_t;
} // namespace qav::structure

namespace qav::extract {
class TCustomExtract;
}

namespace qav::compare {

class ExprNormalizer;

using TNotifyEvent = std::function<void(const void* sender)>;

/// The kinds the installer compares (and reads).
structure::TCmpObjSetType InstallerCompareObjects();

class TCustomDBComparer {
public:
    TCustomDBComparer();
    virtual ~TCustomDBComparer();
    TCustomDBComparer(const TCustomDBComparer&) = delete;
    TCustomDBComparer& operator=(const TCustomDBComparer&) = delete;

    virtual const char* ClassName() const { return "TCustomDBComparer"; }
    /// Component name used in messages ("DBComparer" on the installer's window).
    std::string Name = "DBComparer";

    // What a comparer of another server family overrides: reading both databases and comparing them.
    virtual bool ExtractDatabases() { return false; }
    virtual void CompareDatabases() {}
    virtual void ExtractAndCompareDatabases();

    std::string QuoteIdent(const std::string& Ident) const;
    void DoLogNextLine(const std::string& LogLine);
    void DoErrorMessage(const std::string& ErrText);

    structure::TCustomObjs* MObjs() const;
    structure::TCustomObjs* TObjs() const;
    structure::TCustomSQLExec* SQLExec() const;
    void SetSQLExec(structure::TCustomSQLExec* value) { fSQLExec = value; }
    structure::TCustomDBStructure* DBStructureMaster() const { return fDBMaster; }
    structure::TCustomDBStructure* DBStructureTarget() const { return fDBTarget; }
    /// Sets the master's compare role and links both containers once both are assigned.
    void SetDBStructureMaster(structure::TCustomDBStructure* value);
    void SetDBStructureTarget(structure::TCustomDBStructure* value);
    const structure::TCmpObjSetType& CompareObjects() const { return fCompareObjects; }
    void SetCompareObjects(const structure::TCmpObjSetType& value) { fCompareObjects = value; }
    bool ShowFullLog() const { return fShowFullLog; }
    void SetShowFullLog(bool value);
    std::vector<std::string>& WrnScript() { return fWrnScript; }
    structure::TConnectionOptions& ConnectionOptions() { return fConnectionOptions; }
    structure::TPgSQLCompareOptions& PGSQLCompareOptions() { return fPGSQLCompareOptions; }

    structure::TLogNextLineEvent OnLogNextLine;
    structure::TProgressUpdateEvent OnProgressUpdate;
    structure::TErrorMessageEvent OnErrorMessage;
    structure::TdbcEncode Encode = structure::TdbcEncode::encDefault;

protected:
    int fProgressMaxValue = 0;
    int fProgressValue = 0;
    std::unique_ptr<structure::TCustomSQLExec> fInternalSQLExec;
    structure::TCustomSQLExec* fSQLExec = nullptr;
    structure::TCmpObjSetType fCompareObjects = structure::TCmpObjSetType::all();
    structure::TCustomDBStructure* fDBMaster = nullptr;
    structure::TCustomDBStructure* fDBTarget = nullptr;
    bool fShowFullLog = true;
    std::vector<std::string> fWrnScript;
    structure::TConnectionOptions fConnectionOptions;
    structure::TPgSQLCompareOptions fPGSQLCompareOptions;
    extract::TCustomExtract* fExtractorMaster = nullptr;
    extract::TCustomExtract* fExtractorTarget = nullptr;
    bool fAllowExtractMaster = true;
    bool fAllowExtractTarget = true;
    bool fAllowCompare = true;

private:
    void relinkContainers();
    int fMasterNotification = 0;
    int fTargetNotification = 0;
};

class TDBComparer : public TCustomDBComparer {
public:
    TDBComparer();
    ~TDBComparer() override;

    const char* ClassName() const override { return "TDBComparer"; }
    void CompareDatabases() override;
    virtual void WriteScriptHeader() {}

    structure::TMsgManager& MsgMngr() { return fMsgMngr; }

    /// The normaliser asked when two expression texts differ (not owned); null compares the
    /// texts only.
    void setExprNormalizer(ExprNormalizer* value) {
        fExprNormalizer = value;
        fNormalizerNotice.clear();
    }
    ExprNormalizer* exprNormalizer() const { return fExprNormalizer; }
    /// Logs why the server could not compare @p what; the pair then counts as different.
    void logUnanswered(const std::string& what);
    /// Reports the normaliser's notice as a comparer message, once for each new notice.
    void reportNormalizerNotice();

    TNotifyEvent OnBeforeExtractMaster, OnBeforeExtractTarget, OnAfterExtractMaster, OnAfterExtractTarget;
    TNotifyEvent OnBeforeCompare, OnAfterCompare, OnBeforeExtract, OnAfterExtract;

    // Driver pieces (comparer.cpp).
    bool PrepareCompare();
    void LinkObjects();
    void MarkCreatedObjects();

    /// Opens a section: adds @p header before the first object a step acts on.
    void BeginSection(bool& opened, const std::string& header);
    /// Closes a section that was opened (a comment holding only a line break).
    void EndSection(bool opened);

    // Per-kind steps, in the order CompareDatabases runs them.
    void CompareTables();                             // tables.cpp
    void CreateSchemas();                             // schemas.cpp
    void UpdateSchemaDescriptions();                  // schemas.cpp
    void CreateExtensions();                          // extensions.cpp: create missing, move, update
    void AddEnumValues();                             // domain_changes.cpp: labels added to enums
    void CreateConversions();                         // conversions.cpp: create missing, re-create changed
    void CreateOperators();                           // operators.cpp: create missing, re-create changed
    void CreateOperatorClasses();                     // operators.cpp: create missing, re-create changed
    void DropConstraints();                           // constraints.cpp
    void CreateDomains();                             // domains.cpp: domains and types, create missing
    void DropIndexes();                               // indexes.cpp
    void DropViews();                                 // views.cpp: target-only views
    void AlterDomains();                              // domains.cpp: changed checks
    void CreateTables();                              // tables.cpp
    void CreateFields();                              // tables.cpp
    void AlterTables();                               // tables.cpp (runs AlterFields)
    void AlterFields(structure::TDbObj* masterTable); // tables.cpp
    /// Logged or unlogged, and storage parameters (tables.cpp).
    void alterStorage(structure::TTblData& master, structure::TTblData& target);
    void DropFieldsAndTables(); // tables.cpp
    void DropDomains();         // domains.cpp: target-only, then re-create marked views
    /// Creates the missing views (views.cpp); @p beforeConstraints: the first of two passes,
    /// which leaves the plain views over tables still waiting for a key to the second.
    void CreateViews(bool beforeConstraints);
    void RecreateViews();        // views.cpp: re-create changed
    void CreateRules();          // rules.cpp: create missing (coRule only)
    void CreateIndexes();        // indexes.cpp
    void AlterIndexes();         // indexes.cpp
    void CreateSequences();      // sequences.cpp: create missing
    void CreateSequencesFirst(); // sequences.cpp: missing ones no column makes, before the tables
    /// Creates constraints; with @p defaultsOnly only ctDefault, else every type but ctDefault.
    void CreateConstraints(bool defaultsOnly); // constraints.cpp
    /// Target constraints left NOT VALID whose rows now satisfy them (constraints.cpp).
    void ValidateConstraints();
    void DetachSequences();     // sequences.cpp: owned by none before drops
    void AlterSequences();      // sequences.cpp: alter changed
    void DropSequences();       // sequences.cpp: target-only
    void DropOperatorClasses(); // operators.cpp: target-only
    void DropOperators();       // operators.cpp: target-only
    void DropConversions();     // conversions.cpp: target-only
    void RecreateRules();       // rules.cpp: re-create changed
    void DropRules();           // rules.cpp: target-only
    /// Makes routines: the missing ones (with the installer's kinds, only those something
    /// uses), the changed ones replaced or dropped and made again; @p late: those with a
    /// standard SQL body, once the tables exist (functions.cpp).
    void CreateFunctions(bool late);
    void DropFunctions();      // functions.cpp: target-only
    void DropTriggers();       // triggers.cpp: changed and target-only
    void CreateTriggers();     // triggers.cpp: missing ones, firing states
    void DropPolicies();       // policies.cpp: changed and target-only
    void CreatePolicies();     // policies.cpp: row security flags, missing policies
    void ComparePrivileges();  // privileges.cpp
    void DropSchemas();        // schemas.cpp
    void UpdateDescriptions(); // descriptions.cpp: changed comments of paired objects

    // Equality beyond the texts.
    /// Whether the target constraint stands for the master one: equal texts, or equal once a
    /// NOT VALID mark of either is set aside (a target constraint left NOT VALID is warned
    /// about), or, for a check, once the server printed the master's condition as the target
    /// prints it (constraints.cpp).
    bool constraintPresent(structure::TCtrData& target, structure::TCtrData& master);
    /// Equal index texts, or equal once the server printed the master's expression keys and
    /// predicate as the target prints them (indexes.cpp).
    bool sameIndex(structure::TIdxData& master, structure::TIdxData& target);
    /// A paired master view whose text differs from its twin's, also by the server, or that
    /// a step marked for re-creation (views.cpp).
    bool viewChanged(structure::TViwData& master);

    // Domain and type changes beyond the checks (domain_changes.cpp), run by AlterDomains.
    /// Nullability and default of a domain with an unchanged base type.
    void alterDomainColumn(structure::TDmnData& master, structure::TDmnData& target);
    /// A new base type: the domain is made again under a scratch name, its columns moved to it,
    /// the old one dropped and the new one renamed, in one statement.
    void rebaseDomain(structure::TDmnData& master, structure::TDmnData& target);
    /// Attributes of a composite type added, dropped and retyped; reordered, or retyped while a
    /// column holds the type: the type is made again (rebuildType).
    void alterTypeAttributes(structure::TDmnData& master, structure::TDmnData& target);
    /// Labels of an enumeration removed or reordered: the type is made again and its columns
    /// cast to it (labels only added are AddEnumValues').
    void alterEnum(structure::TDmnData& master, structure::TDmnData& target);
    /// Makes a type again as the master has it, in one statement: the target's type renamed
    /// aside, the master's created, every table column of it converted by @p convert (the
    /// quoted column, the new type's name -> the USING expression) with its default around it,
    /// the old type dropped. Types and domains built on it, or array columns of it, stop it
    /// with an error naming @p change.
    void rebuildType(structure::TDmnData& master, structure::TDmnData& target, const std::string& change,
                     const std::function<std::string(const std::string&, const std::string&)>& convert);

protected:
    structure::TMsgManager fMsgMngr;

private:
    /// Adds, once per comparison, the statement that lets routine bodies name objects made later.
    void allowForwardBodies();
    bool fForwardBodies = false;
    ExprNormalizer* fExprNormalizer = nullptr;
    std::string fNormalizerNotice; ///< the notice last reported
    /// Per master view, the server's verdict on a text difference, asked once per comparison.
    std::unordered_map<const structure::TDbObj*, bool> fViewSameByServer;
    /// Target constraints to validate, found while pairing (ValidateConstraints).
    std::vector<structure::TCtrData*> fToValidate;
};

} // namespace qav::compare

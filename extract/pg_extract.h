#pragma once
// TPGDBExtract: reads the catalog of one PostgreSQL database into a structure.
//
// The driver (ExtractDatabase) lives in pg_extract.cpp; each group of catalog steps has a file
// of its own (read_tables.cpp, read_constraints.cpp, read_domains.cpp, ...).

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "extract/custom_extract.h"
#include "structure/options.h"

namespace qav::structure {
class TDBCCustomConnection;
class TDBCQuery;
class TDBCStrings;
class TDbObj;
class TFldData;
class TTblData;
} // namespace qav::structure

namespace qav::script {
class TPGSQLParser;
}

namespace qav::extract {

class TPGDBExtract : public TCustomExtract {
public:
    TPGDBExtract();
    ~TPGDBExtract() override;

    const char* ClassName() const override { return "TPGDBExtract"; }
    /// Reads the whole catalog into the bound structure; true when no error ended it.
    bool ExtractDatabase() override;

    structure::TDBCCustomConnection* DBCConnection() const { return fConnection; }
    /// Binds the connection (not owned; forgotten when it is destroyed).
    void SetDBCConnection(structure::TDBCCustomConnection* value);

    // Catalog identifiers, read at the start of each extraction.
    int PGClassOID = 0;
    int PGTypeOID = 0;
    int PGProcOID = 0;
    int PGConstraintOID = 0;
    int PGNamespaceOID = 0;
    int PGAuthidOID = 0;
    int PGConversionOID = 0;
    int PGOperatorOID = 0;
    int PGOpClassOID = 0;
    bool IsPgAuthid = false;
    bool IsPgShadow = false;
    bool IsPgProArgModes = false;

    // Catalog steps, in the driver's order. Each uses the main query fQ and leaves it closed
    // with its text cleared.
    void ExtractCatalogIds();      // read_catalog_ids.cpp
    void ExtractSchemas();         // read_schemas.cpp
    void ExtractExtensions();      // read_extensions.cpp
    void ExtractConversions();     // read_conversions.cpp
    void ExtractDomains();         // read_domains.cpp
    void ExtractTypes();           // read_types.cpp
    void ExtractOperators();       // read_operators.cpp
    void ExtractOperatorClasses(); // read_operators.cpp
    void ExtractSequences();       // read_sequences.cpp
    void ExtractTables();          // read_tables.cpp
    void ExtractViews();           // read_views.cpp
    void ExtractIndexes();         // read_indexes.cpp
    void ExtractPrimaryKeys();     // read_constraints.cpp
    void ExtractUniques();         // read_constraints.cpp
    void ExtractForeignKeys();     // read_constraints.cpp
    void ExtractChecks();          // read_constraints.cpp
    void ExtractRules();           // read_rules.cpp
    void ExtractFunctions();       // read_functions.cpp: functions and procedures
    void ExtractTriggers();        // read_triggers.cpp
    void ExtractPolicies();        // read_policies.cpp: row security and policies
    void ExtractPrivileges();      // read_policies.cpp: roles and privileges on relations
    /// Links routines to what uses them and to the types their signatures name, from the
    /// catalog's dependency records; runs once every kind is read. read_functions.cpp
    void LinkRoutineUsers();
    void ExtractDescriptions(); // read_descriptions.cpp

    /// Owners of the columns a bulk read fills, by relation oid (as the catalog holds it,
    /// unsigned).
    using FieldOwners = std::unordered_map<long long, structure::TDbObj*>;
    /// Reads the columns of the relations @p owners (tables, views, composite types) into each
    /// owner's column list, in column order, with one statement for all of them (and one for
    /// their comments and one for the sequences their defaults draw from). @p relKinds lists
    /// their relation kinds as an array literal ("{r,p}", "{v,m}", "{c}"); relations of other
    /// kinds and those not in @p owners are passed over. read_tables.cpp
    void ExtractFields(const FieldOwners& owners, const std::string& relKinds);
    /// Reads the columns of one relation (oid @p relOid, also as the negative number that
    /// "cast(oid as integer)" gives above 2^31) into the owner's column list; the same columns
    /// as the bulk read. read_tables.cpp
    void ExtractFields(structure::TDbObj* owner, long long relOid);
    /// Sets a column's (or domain's) type fields from the catalog's type name, length,
    /// precision and scale (the type mapping), and from @p typeText (the type with its modifier,
    /// as format_type prints it) the modifier that those fields do not hold. read_tables.cpp
    static void ApplyTypeMapping(structure::TFldData& fld, const std::string& typeName, int charLength,
                                 int precision, int scale, const std::string& typeText);

    /// Select item that reads the owner: ", a.rolname" when pg_authid exists, ", a.usename as
    /// rolname" when only pg_shadow does, "" with neither. With @p alias (e.g. "ROLNAME") the item is named
    /// so:
    /// ", a.rolname ROLNAME" and ", a.usename as ROLNAME".
    std::string OwnerSelect(const std::string& alias = {}) const;
    /// Join line for the owner column @p ownerColumn (e.g. "c.relowner"):
    /// "LEFT JOIN pg_catalog.pg_roles a on a.oid = c.relowner", the pg_shadow-era form
    /// "LEFT JOIN pg_catalog.pg_user a on a.usesysid = c.relowner", or "" with neither (views
    /// that any role may read, so no superuser is needed). A reader
    /// puts its own leading blanks in front.
    std::string OwnerJoin(const std::string& ownerColumn) const;
    /// The schema filter on the schema name column @p nspColumn, three lines joined by line
    /// breaks; the first begins with @p lead ("and ", "where ", "  AND "):
    ///   <lead><col> not in ('information_schema', 'pg_catalog', 'pg_toast', 'pg_temp_1')
    ///   and left(<col>, 6)<>'pldbg_'
    ///   and left(<col>, 8)<>'plpgsql_'
    static std::string SchemaFilter(const std::string& nspColumn, const std::string& lead = "and ");
    /// Condition that leaves out the members of extensions (pg_depend deptype 'e'): the object
    /// @p oidColumn of the catalog pg_catalog.@p catalog ("pg_type", "pg_class", ...) is no
    /// member. One line, beginning with @p lead. An extension's objects come and go with it.
    static std::string NotExtensionMember(const std::string& catalog, const std::string& oidColumn,
                                          const std::string& lead = "and ");
    /// Appends each line of a multi-line text (such as the schema filter) as a statement line.
    static void AddLines(structure::TDBCStrings& sql, const std::string& text);
    /// The server version configured on the bound structure (the initial value without one);
    /// it selects the catalog statement variants.
    structure::TPGSQLServerVersionType ConfiguredVersion() const;
    /// True when the process-wide stop flag asks the extraction to end.
    static bool StopRequested();
    /// Sets or clears the process-wide stop flag (nothing in the installer sets it).
    static void SetStopRequested(bool value);
    /// Logs "---" + designation when ShowFullLog is on.
    void LogObject(const std::string& designation);
    /// Lets the interface process pending messages (OnPumpMessages; nothing without it).
    void PumpMessages();
    /// For the readers that catch their own errors (tables, check constraints): logs the
    /// statement and the message as two lines, reports the message through DoErrorMessage and
    /// marks the extraction failed, so that ExtractDatabase returns false at its end.
    void NoteReaderFailure(const std::string& statement, const std::string& message);
    /// Runs the body of a reader that catches its own errors (tables, check constraints) inside
    /// a savepoint when a transaction is open, so that a failed statement leaves the snapshot
    /// transaction usable for the following steps. A failure rolls back to the savepoint and goes
    /// to NoteReaderFailure with @p statement as the logged text; false then.
    bool RunGuardedReader(const std::string& statement, const std::function<void()>& body);
    /// Whether a reader reported a failure during the current extraction.
    bool ReaderFailed() const { return fReaderFailed; }

    /// Called by PumpMessages after each object and between steps.
    std::function<void()> OnPumpMessages;

protected:
    struct ParserDeleter {
        void operator()(script::TPGSQLParser* p) const;
    };

    /// The SQL parser, alive while the steps run.
    std::unique_ptr<script::TPGSQLParser, ParserDeleter> fParser;
    structure::TDBCCustomConnection* fConnection = nullptr;
    /// The main query, alive for the duration of one extraction.
    std::unique_ptr<structure::TDBCQuery> fQ;
    /// Set by NoteReaderFailure; cleared at the start of every extraction.
    bool fReaderFailed = false;
    int fConnectionNotification = 0;

private:
    /// The column reader behind both ExtractFields: the relations of @p relKinds in the schemas
    /// read, or with @p relOid (unsigned) that relation alone.
    void readFields(const FieldOwners& owners, const std::string& relKinds, long long relOid);
    /// Sets and reports the progress value (of fProgressMaxValue).
    void progress(int value);
    /// Runs the catalog steps in their fixed order; false when the stop flag ended them.
    bool runSteps();
    /// Parses the bodies of routines, triggers, rules and views, then links each object to the
    /// objects it uses.
    void parseAndLink();
    /// Starts the snapshot transaction and empties the search path of the session.
    void beginSnapshot();
    /// Ends the snapshot transaction when one is open (errors are logged).
    void endSnapshot();
};

/// Select expression of a name as the server prints it in a definition: bare when visible on
/// the search path (only pg_catalog in an extraction session), else schema-qualified; quoted as
/// needed. @p visibleFn is the catalog's visibility function (pg_collation_is_visible...).
std::string qualifiedName(const std::string& visibleFn, const std::string& oid, const std::string& nsp,
                          const std::string& name);

} // namespace qav::extract

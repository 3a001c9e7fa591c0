#pragma once
// TPGDBExtract: reads the catalog of one PostgreSQL database into a structure.
//
// The driver (ExtractDatabase) lives in pg_extract.cpp; each group of catalog steps has a file
// of its own (read_tables.cpp, read_constraints.cpp, read_domains.cpp, ...).

#include <memory>
#include <string>

#include "extract/custom_extract.h"

namespace qav::structure {
class TDBCCustomConnection;
class TDBCQuery;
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
    void SetDBCConnection(structure::TDBCCustomConnection* value) { fConnection = value; }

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

    /// Reads the columns of a table, view or composite type (relation oid @p relOid) into the
    /// owner's column list; shared by the table, view and type readers. read_tables.cpp
    void ExtractFields(structure::TDbObj* owner, long long relOid);
    /// Sets a column's (or domain's) type fields from the catalog's type name, length,
    /// precision and scale (the type mapping). read_tables.cpp
    static void ApplyTypeMapping(structure::TFldData& fld, const std::string& typeName, int charLength,
                                 int precision, int scale);

    /// Select item and join line that read owners (pg_authid, else pg_shadow).
    std::string OwnerSelect() const;
    std::string OwnerJoin(const std::string& ownerColumn) const;
    /// The schema filter every reader applies to the schema name column @p nspColumn.
    static std::string SchemaFilter(const std::string& nspColumn);
    /// True when the process-wide stop flag asks the extraction to end.
    static bool StopRequested();
    /// Logs "---" + designation when ShowFullLog is on.
    void LogObject(const std::string& designation);
    /// Lets the interface process pending messages (a hook; none on a console).
    void PumpMessages();

protected:
    script::TPGSQLParser* fParser = nullptr;
    structure::TDBCCustomConnection* fConnection = nullptr;
    std::unique_ptr<structure::TDBCQuery> fQ;
};

} // namespace qav::extract

#pragma once
// One extraction of a test database with the kinds of tables and constraints only, shared by the
// table and constraint reader tests; each adds its own look-ups.

#include <string>
#include <vector>

#include "access/connection.h"
#include "extract/dbc_pq_connection.h"
#include "extract/pg_extract.h"
#include "structure/db_structure.h"
#include "structure/objs.h"

namespace qav::test {

struct TableConstraintExtraction {
    access::Connection session;
    extract::TDBCConnectionPq cnn;
    structure::TDBStructure st;
    extract::TPGDBExtract x;
    std::vector<std::string> log;
    std::vector<std::string> errors;

    explicit TableConstraintExtraction(const std::string& conninfo) : session(conninfo) {
        using structure::TCmpObjType;
        cnn.SetDatabase(&session);
        st.PGSQLServerOptions()->SetSQLServerVersion(structure::TPGSQLServerVersionType::st_PostgreSQL_14x);
        x.SetDBCConnection(&cnn);
        x.SetDBStructure(&st);
        x.SetExtractObjects({TCmpObjType::coTable, TCmpObjType::coPrimaryKey, TCmpObjType::coUnique,
                             TCmpObjType::coForeignKey, TCmpObjType::coCheck});
        x.OnLogNextLine = [this](const void*, const std::string& t) { log.push_back(t); };
        x.OnErrorMessage = [this](const void*, const std::string& t) { errors.push_back(t); };
    }
    TableConstraintExtraction(const TableConstraintExtraction&) = delete;
    TableConstraintExtraction& operator=(const TableConstraintExtraction&) = delete;

    structure::TObjs& objs() { return *st.Metadata(); }
};

} // namespace qav::test

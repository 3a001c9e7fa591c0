/*
 * Adapts the libpq access layer to the structure's connection and query interfaces.
 * TDBCConnectionPq forwards connect, disconnect and transaction calls to an access::Connection it
 * does not own, reporting connect failures through DoErrorMessage. TDBCPqQuery owns an
 * access::Query created at construction when the connection already has a session, copies its SQL
 * text and parameters into it on each Open or ExecSQL, and hands out PqField wrappers cached by
 * name until the next prepare or Close.
 */
#include "extract/dbc_pq_connection.h"

#include <exception>

#include "access/db_error.h"
#include "access/named_params.h"

namespace qav::extract {
namespace {

using structure::TConnectionSetType;
using structure::TconnectionType;
using structure::TDatabaseSetType;
using structure::TDatabaseType;

/// A field of the access layer's open result.
class PqField : public structure::TDBCField {
public:
    // Each accessor delegates to the wrapped access::Field, so conversion rules are those of the
    // access layer.
    explicit PqField(access::Field field) : m_field(std::move(field)) {}
    const std::string& FieldName() const override { return m_field.name(); }
    bool IsNull() const override { return m_field.isNull(); }
    std::string AsString() const override { return m_field.asString(); }
    std::int32_t AsInteger() const override { return m_field.asInt32(); }
    std::int64_t AsLargeInt() const override { return m_field.asInt64(); }
    bool AsBoolean() const override { return m_field.asBool(); }

private:
    access::Field m_field;
};

} // namespace

// ---- TDBCConnectionPq ----

TDBCConnectionPq::TDBCConnectionPq() {
    fDatabaseType = TDatabaseType::dbInterBase;
    fConnectionType = TconnectionType::cnLibPq;
    fSupportedDatabases =
        TDatabaseSetType{TDatabaseType::dbInterBase, TDatabaseType::dbSybaseASA, TDatabaseType::dbMySQL,
                         TDatabaseType::dbOracle,    TDatabaseType::dbMSSQL,     TDatabaseType::dbPostgreSQL,
                         TDatabaseType::dbDB2,       TDatabaseType::dbMSAccess};
    fSupportedConnections = TConnectionSetType{};
}

TDBCConnectionPq::~TDBCConnectionPq() = default;

access::Connection& TDBCConnectionPq::session() const {
    // Forwarded calls throw DbError without a session instead of dereferencing null; GetConnected
    // and InTransaction test the pointer themselves and answer false.
    if (!fDatabase) throw access::DbError(std::string(ClassName()) + ": no database connection assigned");
    return *fDatabase;
}

bool TDBCConnectionPq::GetConnected() const {
    return fDatabase && fDatabase->connected();
}

void TDBCConnectionPq::SetConnected(bool value) {
    // Asking for the current state does nothing, so the before and after steps run only on a real
    // change.
    if (value == GetConnected()) return;
    if (value) {
        DoBeforeConnect();
        try {
            session().connect();
        } catch (const std::exception& e) {
            DoErrorMessage(e.what());
        }
        // The after-step runs only when the connect actually succeeded; after a failure the caller
        // sees GetConnected still false.
        if (GetConnected()) DoAfterConnect();
        return;
    }
    DoBeforeDisconnect();
    // GetConnected was true to get here, so fDatabase is set for the commit and disconnect below.
    if (InTransaction()) {
        // The session closes whatever happens; a commit that fails is reported, not lost.
        try {
            fDatabase->commit();
        } catch (const std::exception& e) {
            DoErrorMessage(e.what());
        }
    }
    fDatabase->disconnect();
    DoAfterDisconnect();
}

std::unique_ptr<structure::TDBCQuery> TDBCConnectionPq::CreateQuery() {
    return std::make_unique<TDBCPqQuery>(this);
}

void TDBCConnectionPq::StartTransaction() {
    session().startTransaction();
}
void TDBCConnectionPq::Commit() {
    session().commit();
}
void TDBCConnectionPq::Rollback() {
    session().rollback();
}
bool TDBCConnectionPq::InTransaction() const {
    return fDatabase && fDatabase->inTransaction();
}

bool TDBCConnectionPq::CreateDatabase() {
    DoErrorMessage(std::string(ClassName()) + " (" + Name() + "): CreateDatabase not supported.");
    return false;
}

void TDBCConnectionPq::ReConnect(const std::string& /*aCharSet*/) {
    access::Connection& db = session();
    // A reconnect on a closed session simply connects.
    if (db.connected()) db.disconnect();
    db.connect();
}

// ---- TDBCPqQuery ----

TDBCPqQuery::TDBCPqQuery(TDBCConnectionPq* aConnection) : structure::TDBCQuery(aConnection) {
    // The internal query is created only here, so a session assigned to the connection later never
    // reaches this query, and Open or FieldByName then throws.
    if (aConnection && aConnection->Database())
        fQuery = std::make_unique<access::Query>(*aConnection->Database());
}

TDBCPqQuery::~TDBCPqQuery() = default;

std::vector<std::string> TDBCPqQuery::ParseParamNames(const std::string& text) const {
    return access::bindNamedParams(text).names;
}

void TDBCPqQuery::SQLChanged() {
    // Closing on a text change drops rows and cached fields that belonged to the old statement.
    Close();
}

access::Query& TDBCPqQuery::prepareInternal() {
    if (!fQuery) throw access::DbError(std::string(ClassName()) + ": no database connection assigned");
    // Field references handed out before are destroyed here; callers fetch them again after Open,
    // as AttributeNames::read does.
    fFields.clear();
    fQuery->setParamCheck(fParamCheck);
    fQuery->setSql(fSQL.Text());
    for (const auto& p : Params()) {
        auto& target = fQuery->param(p.Name());
        // Each parameter without a value is bound as NULL, every other one as its string text.
        if (p.Value())
            target.setString(*p.Value());
        else
            target.setNull();
    }
    return *fQuery;
}

void TDBCPqQuery::Open() {
    prepareInternal().open();
}

void TDBCPqQuery::ExecSQL() {
    prepareInternal().exec();
}

void TDBCPqQuery::Close() {
    fFields.clear();
    if (fQuery) fQuery->close();
}

bool TDBCPqQuery::Eof() const {
    // Without an internal query Eof answers true, so row loops end at once.
    return !fQuery || fQuery->eof();
}
bool TDBCPqQuery::Active() const {
    return fQuery && fQuery->active();
}
int TDBCPqQuery::FieldCount() const {
    return fQuery ? fQuery->fieldCount() : 0;
}

void TDBCPqQuery::First() {
    if (fQuery) fQuery->first();
}

void TDBCPqQuery::Last() {
    if (fQuery) fQuery->last();
}

void TDBCPqQuery::Next() {
    if (fQuery) fQuery->next();
}

structure::TDBCField& TDBCPqQuery::FieldByName(const std::string& FieldName) {
    auto it = fFields.find(FieldName);
    // Repeated requests for the same spelling return the same object; a differently spelled name
    // gets a wrapper of its own.
    if (it != fFields.end()) return *it->second;
    if (!fQuery) throw access::DbError(std::string(ClassName()) + ": no database connection assigned");
    auto field = std::make_unique<PqField>(fQuery->field(FieldName));
    auto& ref = *field;
    fFields.emplace(FieldName, std::move(field));
    return ref;
}

} // namespace qav::extract

#pragma once
// The connection layer over our libpq access layer: TDBCConnectionPq drives an
// access::Connection that its caller configured and owns; TDBCPqQuery runs statements on it.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "access/connection.h"
#include "access/query.h"
#include "structure/dbc_connection.h"

namespace qav::extract {

class TDBCPqQuery;

class TDBCConnectionPq : public structure::TDBCCustomConnection {
public:
    /// DatabaseType starts as dbInterBase (so nothing but the connect is sent after a connect);
    /// set dbPostgreSQL to get the "Server version: " log line.
    TDBCConnectionPq();
    ~TDBCConnectionPq() override;

    const char* ClassName() const override { return "TDBCConnectionPq"; }

    /// The session this adapter drives; not owned. The caller keeps it alive as long as the
    /// adapter refers to it (or sets nullptr first).
    access::Connection* Database() const { return fDatabase; }
    void SetDatabase(access::Connection* value) { fDatabase = value; }

    bool GetConnected() const override;
    /// true: before-step, connect (a failure goes to DoErrorMessage and no further), after-step.
    /// false: before-step, commit an open transaction, disconnect, after-step.
    void SetConnected(bool value) override;
    std::unique_ptr<structure::TDBCQuery> CreateQuery() override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override;
    /// Not supported: reported through DoErrorMessage, result false.
    bool CreateDatabase() override;
    /// Disconnects when connected, then connects; no before/after steps, errors propagate.
    void ReConnect(const std::string& aCharSet) override;

private:
    access::Connection& session() const;

    access::Connection* fDatabase = nullptr;
};

class TDBCPqQuery : public structure::TDBCQuery {
public:
    explicit TDBCPqQuery(TDBCConnectionPq* aConnection);
    ~TDBCPqQuery() override;

    const char* ClassName() const override { return "TDBCPqQuery"; }

    bool Eof() const override;
    bool Active() const override;
    int FieldCount() const override;
    void First() override;
    void Last() override;
    void Next() override;
    structure::TDBCField& FieldByName(const std::string& FieldName) override;
    /// Copies the parameters into the internal query and runs the statement, keeping its rows.
    void Open() override;
    void Close() override;
    /// As Open, without keeping rows.
    void ExecSQL() override;

    /// The access-layer query behind this one; null until first used.
    access::Query* InternalQuery() const { return fQuery.get(); }

protected:
    std::vector<std::string> ParseParamNames(const std::string& text) const override;
    void SQLChanged() override;

private:
    access::Query& prepareInternal();

    std::unique_ptr<access::Query> fQuery;
    /// Field objects handed out since the last open, by the name asked for.
    std::map<std::string, std::unique_ptr<structure::TDBCField>> fFields;
};

} // namespace qav::extract

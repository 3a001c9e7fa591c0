#pragma once
// The connection layer the structure library reads through: an abstract connection that hands
// out abstract queries. An adapter (in the extract library) maps both onto a concrete client;
// nothing here talks to a database driver.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "structure/options.h"
#include "structure/types.h"

namespace qav::structure {

/// Access technology behind a connection. cnLibPq is this program's own libpq layer.
enum class TconnectionType : std::uint8_t {
    cnAbstract,
    cnIBX,
    cnFIB,
    cnIBO,
    cnADO,
    cnZEOS,
    cnBDE,
    cnDBX,
    cnAnyDAC,
    cnUIB,
    cnODAC,
    cnSAVCL,
    cnMyDAC,
    cnPostgresDAC,
    cnIBDAC,
    cnFireDAC,
    cnUniDAC,
    cnLibPq,
};

/// A small set of enumeration values (bit per ordinal).
template <class E, std::size_t N> class TEnumSet {
public:
    TEnumSet() = default;
    TEnumSet(std::initializer_list<E> values) {
        for (auto v : values)
            include(v);
    }
    bool contains(E v) const { return (m_bits >> static_cast<unsigned>(v)) & 1U; }
    void include(E v) { m_bits |= std::uint64_t{1} << static_cast<unsigned>(v); }
    void exclude(E v) { m_bits &= ~(std::uint64_t{1} << static_cast<unsigned>(v)); }
    bool empty() const { return m_bits == 0; }
    bool operator==(const TEnumSet&) const = default;

private:
    static_assert(N <= 64);
    std::uint64_t m_bits = 0;
};

using TDatabaseSetType = TEnumSet<TDatabaseType, 14>;
using TConnectionSetType = TEnumSet<TconnectionType, 18>;

/// Event without arguments but its sender (before/after connect and disconnect).
using TNotifyEvent = std::function<void(const void* sender)>;

class TDBCQuery;

/// Statement text as a list of lines; every change is reported to the owner.
class TDBCStrings {
public:
    void Add(const std::string& line);
    void Clear();
    /// Replaces every line by the lines of @p text (split at line breaks).
    void SetText(const std::string& text);
    /// The lines joined with line breaks (none after the last).
    std::string Text() const;
    int Count() const { return static_cast<int>(m_lines.size()); }
    const std::string& Strings(int i) const { return m_lines.at(static_cast<std::size_t>(i)); }

    std::function<void()> OnChange;

private:
    void changed() {
        if (OnChange) OnChange();
    }
    std::vector<std::string> m_lines;
};

/// A named statement parameter of a TDBCQuery; its value travels apart from the text.
class TDBCParam {
public:
    explicit TDBCParam(std::string name) : m_name(std::move(name)) {}
    const std::string& Name() const { return m_name; }
    void SetAsString(const std::string& value) { m_value = value; }
    void SetAsInteger(std::int32_t value) { m_value = std::to_string(value); }
    void SetAsLargeInt(std::int64_t value) { m_value = std::to_string(value); }
    void SetAsBoolean(bool value) { m_value = value ? "true" : "false"; }
    void Clear() { m_value.reset(); }
    bool IsNull() const { return !m_value; }
    /// The text sent to the server; std::nullopt is NULL.
    const std::optional<std::string>& Value() const { return m_value; }

private:
    std::string m_name;
    std::optional<std::string> m_value;
};

/// A column of an open query, read at the query's current row. Valid until the query is
/// closed, opened again or its text changes.
class TDBCField {
public:
    virtual ~TDBCField() = default;
    virtual const std::string& FieldName() const = 0;
    virtual bool IsNull() const = 0;
    /// NULL reads as "".
    virtual std::string AsString() const = 0;
    /// NULL reads as 0; text that is no whole number in range throws.
    virtual std::int32_t AsInteger() const = 0;
    virtual std::int64_t AsLargeInt() const = 0;
    /// NULL reads as false.
    virtual bool AsBoolean() const = 0;
};

class TDBCCustomConnection;

/// A statement with ":NAME" parameters and a result walked row by row.
class TDBCQuery {
public:
    explicit TDBCQuery(TDBCCustomConnection* aConnection);
    virtual ~TDBCQuery();
    TDBCQuery(const TDBCQuery&) = delete;
    TDBCQuery& operator=(const TDBCQuery&) = delete;

    virtual const char* ClassName() const { return "TDBCQuery"; }

    // What a query of an access layer implements: its text, its parameters and its rows.
    /// The statement text; changing it drops the parameters and, while ParamCheck is on,
    /// finds them again in the new text.
    virtual TDBCStrings& SQL() { return fSQL; }
    virtual bool Eof() const = 0;
    virtual void SetParamCheck(bool value);
    virtual bool ParamCheck() const { return fParamCheck; }
    /// The query's own parameters, in order of first use.
    virtual std::vector<TDBCParam>& Params();
    virtual bool Active() const = 0;
    virtual int FieldCount() const = 0;
    virtual void First() = 0;
    virtual void Last() = 0;
    virtual void Next() = 0;
    /// The column of that name, matched without regard to case ("NSPNAME" finds nspname).
    /// Throws when there is none or nothing is open.
    virtual TDBCField& FieldByName(const std::string& FieldName) = 0;
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual void ExecSQL() = 0;
    /// The parameter of that name (case ignored); throws when the text has none.
    virtual TDBCParam& ParamByName(const std::string& ParamName);
    virtual void Prepare() {}

    TDBCCustomConnection* Connection() const { return fConnection; }

protected:
    /// Names of the ":NAME" parameters of @p text, in order of first use.
    virtual std::vector<std::string> ParseParamNames(const std::string& text) const = 0;
    /// Called whenever the statement text changes (after the parameters were dropped).
    virtual void SQLChanged() {}
    /// Rebuilds the parameter collection when the text changed since the last look.
    void SyncParams();

    TDBCCustomConnection* fConnection = nullptr;
    TDBCStrings fSQL;
    bool fParamCheck = true;
    std::vector<TDBCParam> fParams;

private:
    bool fParamsStale = false;
};

/// The abstract connection of the structure library.
class TDBCCustomConnection {
public:
    TDBCCustomConnection();
    virtual ~TDBCCustomConnection();
    TDBCCustomConnection(const TDBCCustomConnection&) = delete;
    TDBCCustomConnection& operator=(const TDBCCustomConnection&) = delete;

    virtual const char* ClassName() const { return "TDBCCustomConnection"; }

    // What a connection of an access layer overrides: the server families and connection kinds it
    // serves, and how it connects.
    virtual void SetDatabaseType(TDatabaseType value) { fDatabaseType = value; }
    virtual void SetConnectionType(TconnectionType value) { fConnectionType = value; }
    virtual TDatabaseSetType SupportedDatabases() const { return fSupportedDatabases; }
    virtual TConnectionSetType SupportedConnections() const { return fSupportedConnections; }
    virtual bool GetConnected() const { return false; }
    virtual void SetConnected(bool /*value*/) {}
    /// Logs "Connect to: '<DBConnectionString>'..." when that string is set; OnBeforeConnect.
    virtual void DoBeforeConnect();
    virtual void DoBeforeDisconnect();
    /// Logs "Server version: " + TestConnectInfo(true) when it is set; OnAfterConnect.
    virtual void DoAfterConnect();
    virtual void DoAfterDisconnect();
    /// A new query on this connection; the caller owns it. The base makes none.
    virtual std::unique_ptr<TDBCQuery> CreateQuery() { return nullptr; }
    virtual void StartTransaction() {}
    virtual void Commit() {}
    virtual void Rollback() {}
    virtual bool InTransaction() const { return false; }
    virtual bool CreateDatabase() { return false; }
    virtual void ReConnect(const std::string& /*aCharSet*/) {}
    /// OnErrorMessage when assigned, otherwise the message box.
    virtual void DoErrorMessage(const std::string& aText);
    /// Server description: empty when not connected; "select version()" for dbPostgreSQL; the
    /// recorded InterBase version (empty here) for dbInterBase.
    virtual std::string TestConnectInfo(bool aShortVersion);

    // Non-virtual operations.
    bool Connected() const { return GetConnected(); }
    void DoLogNextLine(const std::string& aTxt);
    /// Copies connection type, database type, connection options and the option objects.
    void Assign(const TDBCCustomConnection& aSource);
    /// The database name of the connection options; for dbInterBase the server is put in front.
    std::string DBConnectionString() const;

    TDatabaseType DatabaseType() const { return fDatabaseType; }
    TconnectionType ConnectionType() const { return fConnectionType; }
    /// Component name, used in messages.
    const std::string& Name() const { return fName; }
    void SetName(const std::string& value) { fName = value; }

    TConnectionOptions& ConnectionOptions() { return fConnectionOptions; }
    void SetConnectionOptions(const TConnectionOptions& value) { fConnectionOptions.Assign(value); }
    TIBEngineOptions& IBServerOptions() { return fIBServerOptions; }
    TMSSQLServerOptions& MSSQLServerOptions() { return fMSSQLServerOptions; }
    TMySQLServerOptions& MySQLServerOptions() { return fMySQLServerOptions; }
    TASAServerOptions& ASAServerOptions() { return fASAServerOptions; }
    TASEServerOptions& ASEServerOptions() { return fASEServerOptions; }
    TOracleServerOptions& OracleServerOptions() { return fOracleServerOptions; }
    TPGSQLServerOptions& PGSQLServerOptions() { return fPGSQLServerOptions; }
    TDB2ServerOptions& DB2ServerOptions() { return fDB2ServerOptions; }
    void SetPGSQLServerOptions(const TPGSQLServerOptions& value) { fPGSQLServerOptions.Assign(value); }

    /// Registers a callback run when the connection is destroyed (components that refer to it
    /// forget it there). Returns an id for RemoveFreeNotification.
    int AddFreeNotification(std::function<void(TDBCCustomConnection*)> callback);
    void RemoveFreeNotification(int id);

    TNotifyEvent OnBeforeConnect;
    TNotifyEvent OnAfterConnect;
    TNotifyEvent OnBeforeDisconnect;
    TNotifyEvent OnAfterDisconnect;
    TErrorMessageEvent OnErrorMessage;
    TLogNextLineEvent OnLogNextLine;

protected:
    TDatabaseType fDatabaseType = TDatabaseType::dbAbstract;
    TconnectionType fConnectionType = TconnectionType::cnAbstract;
    TDatabaseSetType fSupportedDatabases;
    TConnectionSetType fSupportedConnections;
    TConnectionOptions fConnectionOptions;
    TIBEngineOptions fIBServerOptions;
    TMSSQLServerOptions fMSSQLServerOptions;
    TMySQLServerOptions fMySQLServerOptions;
    TASAServerOptions fASAServerOptions;
    TASEServerOptions fASEServerOptions;
    TOracleServerOptions fOracleServerOptions;
    TPGSQLServerOptions fPGSQLServerOptions;
    TDB2ServerOptions fDB2ServerOptions;
    std::string fName;

private:
    std::vector<std::pair<int, std::function<void(TDBCCustomConnection*)>>> fFreeNotifications;
    int fNextNotificationId = 1;
};

} // namespace qav::structure

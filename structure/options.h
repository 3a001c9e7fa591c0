#pragma once
// Option objects a container, connection and script holder carry: where a database was read
// from, the configured server version of each family, and value classes of other families.

#include <cstdint>
#include <string>

namespace qav::structure {

// ---- PostgreSQL ----

/// Configured PostgreSQL version; selects catalog query variants (compared by ordinal).
enum class TPGSQLServerVersionType : std::uint8_t {
    st_PostgreSQL_7x,
    st_PostgreSQL_8x,
    st_PostgreSQL_9x,
    st_PostgreSQL_10x,
    st_PostgreSQL_11x,
    st_PostgreSQL_12x,
    st_PostgreSQL_13x,
    st_PostgreSQL_14x,
};

/// Display name, e.g. "PostgreSQL 14.x".
std::string PGSQLServerVersionName(TPGSQLServerVersionType v);

/// PostgreSQL compare options: no settings.
class TPgSQLCompareOptions {
public:
    void Clear() {}
    void Assign(const TPgSQLCompareOptions&) {}
};

class TPGSQLServerOptions {
public:
    /// Value after construction and after Clear.
    static constexpr TPGSQLServerVersionType kInitialVersion = TPGSQLServerVersionType::st_PostgreSQL_8x;
    /// Value a saved setting is compared with (equal settings are not written out).
    static constexpr TPGSQLServerVersionType kStoredDefault = TPGSQLServerVersionType::st_PostgreSQL_12x;

    TPGSQLServerVersionType SQLServerVersion() const { return fServerVersion; }
    void SetSQLServerVersion(TPGSQLServerVersionType value) { fServerVersion = value; }
    TPgSQLCompareOptions& PGSQLCompareOptions() { return fCompareOptions; }
    /// Copies the settings of @p value into the owned compare options.
    void SetPGSQLCompareOptions(const TPgSQLCompareOptions& value) { fCompareOptions.Assign(value); }

    void Clear();
    void Assign(const TPGSQLServerOptions& source);

private:
    TPGSQLServerVersionType fServerVersion = kInitialVersion;
    TPgSQLCompareOptions fCompareOptions;
};

// ---- Connection ----

enum class TDBCProtocol : std::uint8_t { ptTCP, ptSPX, ptNamedPipe, ptLocal };

/// Where a database is read from. The password is kept only in memory; it is never written to
/// a log or a script.
class TConnectionOptions {
public:
    /// Empties every text, zeroes the port and sets the protocol to ptLocal.
    void Clear();
    void Assign(const TConnectionOptions& source);

    std::string fDatabaseName;
    std::string fUserName;
    std::string fPassword;
    std::string fRoleName;
    std::string fDBUserName;
    std::string fDBPassword;
    std::string fDBRoleName;
    int fPort = 0;
    std::string fHostName;
    TDBCProtocol fProtocol = TDBCProtocol::ptTCP;
    bool fWindowsAuthentication = false;
    std::string fConnectionString;
    std::string fClientLibrary;
};

// ---- Other server families (carried and copied wholesale; no settings needed here) ----

class TIBDatabaseOptions {
public:
    void Clear() {}
};
class TIBCompareOptions {
public:
    void Clear() {}
};
class TIBServerOptions {
public:
    virtual ~TIBServerOptions() = default;
    TIBDatabaseOptions& IBDatabaseOptions() { return fDatabaseOptions; }
    TIBCompareOptions& IBCompareOptions() { return fCompareOptions; }
    void Clear() {}
    void Assign(const TIBServerOptions&) {}

private:
    TIBDatabaseOptions fDatabaseOptions;
    TIBCompareOptions fCompareOptions;
};
/// The InterBase options a connection carries.
class TIBEngineOptions : public TIBServerOptions {};

/// MS SQL Server versions (only the one the installer configures is named).
enum class TMSSQLServerVersionType : std::uint8_t { st_MSSQL2000 };
class TMSSQLDatabaseOptions {
public:
    void Clear() {}
};
class TMSSQLCompareOptions {
public:
    void Clear() {}
};
class TMSSQLServerOptions {
public:
    TMSSQLServerVersionType SQLServerVersion() const { return fServerVersion; }
    void SetSQLServerVersion(TMSSQLServerVersionType value) { fServerVersion = value; }
    TMSSQLDatabaseOptions& MSSQLDatabaseOptions() { return fDatabaseOptions; }
    TMSSQLCompareOptions& MSSQLCompareOptions() { return fCompareOptions; }
    void Clear() { fServerVersion = TMSSQLServerVersionType::st_MSSQL2000; }
    void Assign(const TMSSQLServerOptions& s) { fServerVersion = s.fServerVersion; }

private:
    TMSSQLServerVersionType fServerVersion = TMSSQLServerVersionType::st_MSSQL2000;
    TMSSQLDatabaseOptions fDatabaseOptions;
    TMSSQLCompareOptions fCompareOptions;
};

class TMySQLCompareOptions {};
class TMySQLTableOptions {};
class TMySQLServerOptions {
public:
    void Clear() {}
    void Assign(const TMySQLServerOptions&) {}
};

class TASADatabaseOptions {
public:
    void Clear() {}
};
class TASACompareOptions {};
class TASAServerOptions {
public:
    TASADatabaseOptions& ASADatabaseOptions() { return fDatabaseOptions; }
    void Clear() {}
    void Assign(const TASAServerOptions&) {}

private:
    TASADatabaseOptions fDatabaseOptions;
};

class TASEDatabaseOptions {};
class TASECompareOptions {};
class TASEServerOptions {
public:
    void Clear() {}
    void Assign(const TASEServerOptions&) {}
};

class TOracleCompareOptions {};
class TOracleServerOptions {
public:
    void Clear() {}
    void Assign(const TOracleServerOptions&) {}
};

class TDB2CompareOptions {};
class TDB2ServerOptions {
public:
    void Clear() {}
    void Assign(const TDB2ServerOptions&) {}
};

// ---- Value classes of other families (PostgreSQL objects carry them empty) ----

struct TTableSpace {
    int PctFree = 0;
    int PctUsed = 0;
    int IniTrans = 0;
    int MaxTrans = 0;
    std::string Storage;
    std::string Cache;
};

struct TIndexOptions {
    bool PadIndex = false;
    int FillFactor = 0;
    bool IgnoreDupKey = false;
    bool StatisticsNorecompute = false;
    bool AllowRowLocks = false;
    bool AllowPageLocks = false;
    bool SortInTempDb = false;
    bool DropExisting = false;
    bool Online = false;
    int MaxDop = 0;
    std::string Using;
};

struct TFullTextIndexOptions {};
struct TTypeDirective {};

/// Settings of the metadata writers of other families.
class TScriptOptions {
public:
    bool GenerateScript = true;
    bool Connect = true;
    bool SQLDialect = true;
    bool DBCharSet = true;
    bool LocalSQL = false;
    std::string FloatFormat;
    std::string DateFormat;
    std::string TimeFormat;
    std::string DateTimeFormat;
};

} // namespace qav::structure

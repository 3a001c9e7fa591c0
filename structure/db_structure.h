#pragma once
// The structure component: stands for one database, owns its object container and exposes the
// container's server options.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "structure/custom_objs.h"

namespace qav::structure {

class TCustomExtractBase;
class TObjs;

class TCustomDBStructure {
public:
    using TFreeNotification = std::function<void(TCustomDBStructure*)>;

    TCustomDBStructure();
    virtual ~TCustomDBStructure();
    TCustomDBStructure(const TCustomDBStructure&) = delete;
    TCustomDBStructure& operator=(const TCustomDBStructure&) = delete;

    /// Empties the container and db_prefix; the server options keep their values.
    virtual void Clear();

    TCustomObjs* Objs() const { return fObjs.get(); }
    TCustomExtractBase* Extractor() const { return fExtractor; }
    /// Set and cleared by the extractor's DBStructure setter.
    void SetExtractor(TCustomExtractBase* value) { fExtractor = value; }
    const std::string& db_prefix() const { return fdb_prefix; }
    void Setdb_prefix(const std::string& value) { fdb_prefix = value; }

    TDatabaseType DatabaseType() const;
    void SetDatabaseType(TDatabaseType value);

    // Option objects of the container (nullptr without a container); the setters copy.
    TIBServerOptions* IBServerOptions() const;
    TASAServerOptions* ASAServerOptions() const;
    TASEServerOptions* ASEServerOptions() const;
    TMySQLServerOptions* MySQLServerOptions() const;
    TMSSQLServerOptions* MSSQLServerOptions() const;
    TOracleServerOptions* OracleServerOptions() const;
    TDB2ServerOptions* DB2ServerOptions() const;
    TPGSQLServerOptions* PGSQLServerOptions() const;
    void SetIBServerOptions(const TIBServerOptions& value);
    void SetASAServerOptions(const TASAServerOptions& value);
    void SetASEServerOptions(const TASEServerOptions& value);
    void SetMySQLServerOptions(const TMySQLServerOptions& value);
    void SetMSSQLServerOptions(const TMSSQLServerOptions& value);
    void SetOracleServerOptions(const TOracleServerOptions& value);
    void SetDB2ServerOptions(const TDB2ServerOptions& value);
    void SetPGSQLServerOptions(const TPGSQLServerOptions& value);

    /// Registers a callback run when the structure is destroyed (components that refer to it
    /// forget it there). Returns an id for RemoveFreeNotification.
    int AddFreeNotification(TFreeNotification callback);
    void RemoveFreeNotification(int id);

protected:
    std::unique_ptr<TCustomObjs> fObjs;
    TCustomExtractBase* fExtractor = nullptr;
    std::string fdb_prefix;

private:
    std::vector<std::pair<int, TFreeNotification>> fFreeNotifications;
    int fNextNotificationId = 1;
};

/// The structure used by every comparison: its container is a TObjs.
class TDBStructure : public TCustomDBStructure {
public:
    TDBStructure();
    ~TDBStructure() override;

    TCompareRoleType CompareRole() const;
    TObjs* Metadata() const;
};

} // namespace qav::structure

/*
 * Implements the database structure object, which owns one object container (fObjs). It forwards
 * the database type, the compare role and the server option accessors to that container, and
 * returns defaults or nullptr when there is no container. Components that refer to a structure
 * register free-notification callbacks, and the destructor runs them before it releases the
 * container. TDBStructure installs a TObjs container and points it back at itself, which is what
 * lets Metadata downcast it.
 */
#include "structure/db_structure.h"

#include <algorithm>

#include "structure/objs.h"

namespace qav::structure {

TCustomDBStructure::TCustomDBStructure() = default;

TCustomDBStructure::~TCustomDBStructure() {
    // The list is moved out first, so a callback that calls RemoveFreeNotification edits an empty
    // member and not the vector being iterated.
    auto callbacks = std::move(fFreeNotifications);
    for (auto& entry : callbacks)
        if (entry.second) entry.second(this);
    // The container is released only after the callbacks have run, so notified components can
    // still reach it through Objs while they detach.
    fObjs.reset();
}

void TCustomDBStructure::Clear() {
    if (fObjs) fObjs->Clear();
    fdb_prefix.clear();
}

TDatabaseType TCustomDBStructure::DatabaseType() const {
    return fObjs ? fObjs->DatabaseType() : TDatabaseType::dbAbstract;
}

void TCustomDBStructure::SetDatabaseType(TDatabaseType value) {
    if (fObjs) fObjs->SetDatabaseType(value);
}

// Each expansion defines a getter that returns the address of the container's option object, or
// nullptr without a container. It also defines a setter that copies into that object through
// Assign and does nothing without a container.
#define QAV_OPTIONS_ACCESSORS(Name, Type)                                                                    \
    Type* TCustomDBStructure::Name() const {                                                                 \
        return fObjs ? &fObjs->Name() : nullptr;                                                             \
    }                                                                                                        \
    void TCustomDBStructure::Set##Name(const Type& value) {                                                  \
        if (fObjs) fObjs->Name().Assign(value);                                                              \
    }

QAV_OPTIONS_ACCESSORS(IBServerOptions, TIBServerOptions)
QAV_OPTIONS_ACCESSORS(ASAServerOptions, TASAServerOptions)
QAV_OPTIONS_ACCESSORS(ASEServerOptions, TASEServerOptions)
QAV_OPTIONS_ACCESSORS(MySQLServerOptions, TMySQLServerOptions)
QAV_OPTIONS_ACCESSORS(MSSQLServerOptions, TMSSQLServerOptions)
QAV_OPTIONS_ACCESSORS(OracleServerOptions, TOracleServerOptions)
QAV_OPTIONS_ACCESSORS(DB2ServerOptions, TDB2ServerOptions)
QAV_OPTIONS_ACCESSORS(PGSQLServerOptions, TPGSQLServerOptions)
#undef QAV_OPTIONS_ACCESSORS

int TCustomDBStructure::AddFreeNotification(TFreeNotification callback) {
    // Ids start at 1 and only increase, so a removed id never matches a later registration.
    const int id = fNextNotificationId++;
    fFreeNotifications.emplace_back(id, std::move(callback));
    return id;
}

void TCustomDBStructure::RemoveFreeNotification(int id) {
    // Removing an unknown or already removed id changes nothing.
    std::erase_if(fFreeNotifications, [id](const auto& e) { return e.first == id; });
}

TDBStructure::TDBStructure() {
    fObjs = std::make_unique<TObjs>();
    // The back pointer lets the container reach its owning structure.
    fObjs->SetDBStructure(this);
}

TDBStructure::~TDBStructure() = default;

TCompareRoleType TDBStructure::CompareRole() const {
    return fObjs ? fObjs->CompareRole() : TCompareRoleType::crUnknownRole;
}

TObjs* TDBStructure::Metadata() const {
    // The static_cast relies on the constructor having installed a TObjs as the container.
    return static_cast<TObjs*>(fObjs.get());
}

} // namespace qav::structure

#pragma once
// The service facade's interfaces. Both are reference-counted (shared_ptr); operations that
// return ISvcUtils return the object itself so that calls can be chained.

#include <cstdint>
#include <memory>
#include <string>

#include "services/svc_types.h"

namespace qav::services {

class ISvcInfo;
class ISvcUtils;
using ISvcInfoPtr = std::shared_ptr<ISvcInfo>;
using ISvcUtilsPtr = std::shared_ptr<ISvcUtils>;

/// One service of the facade's snapshot.
class ISvcInfo {
public:
    virtual ~ISvcInfo() = default;

    virtual bool IsStarted() = 0;
    virtual bool IsStartPending() = 0;
    virtual bool IsStopped() = 0;
    virtual bool IsStopPending() = 0;
    virtual bool IsPaused() = 0;
    virtual bool IsPausePending() = 0;
    virtual bool IsContinuePending() = 0;
    virtual void ServicePause(bool Wait) = 0;
    virtual void ServiceContinue(bool Wait) = 0;
    virtual void ServiceStop(bool Wait) = 0;
    /// Starts the service; with @p Wait returns once it runs (or raises).
    virtual void ServiceStart(bool Wait) = 0;
    virtual std::string ServiceName() = 0;
    virtual std::string DisplayName() = 0;
    virtual int DependentCount() = 0;
    virtual ISvcInfoPtr Dependents(int AIndex) = 0;
    /// State from the cached status (taken when the list was built or last refreshed).
    virtual TServiceState GetState() = 0;
    virtual bool GetLive() = 0;
    virtual bool OwnProcess() = 0;
    virtual bool GetInteractive() = 0;
    virtual TServiceStartup GetStartType() = 0;
    virtual std::string GetBinaryPath() = 0;
    virtual TServiceAccepts GetServiceAccept() = 0;
    virtual int GetIndex() = 0;
    virtual ISvcInfoPtr SetIndex(int Value) = 0;
    virtual std::string GetUserName() = 0;
    virtual ISvcInfoPtr ChangeServiceType(std::uint32_t AServiceType) = 0;
    virtual ISvcInfoPtr ChangeServiceStart(TServiceStartup AServiceStart) = 0;
    virtual ISvcInfoPtr ChangeServiceErrorControl(std::uint32_t AServiceErrorControl) = 0;
    virtual ISvcInfoPtr ChangeBinaryPath(const std::string& ANewBinaryPath) = 0;
    virtual ISvcInfoPtr ChangeAccountName(const std::string& AAccountName, const std::string& APassword) = 0;
    virtual ISvcInfoPtr ChangeDisplayName(const std::string& ADisplayName) = 0;
    virtual ISvcInfoPtr ChangeDescription(const std::string& ADescription) = 0;
};

/// The services of one computer: a snapshot list, lookups and installation.
class ISvcUtils {
public:
    virtual ~ISvcUtils() = default;

    virtual void RebuildServicesList() = 0;
    virtual ISvcInfoPtr InstallService(const std::string& AServiceName, const std::string& ADisplayName,
                                       std::uint32_t AServiceType, std::uint32_t AStartType,
                                       std::uint32_t AErrorControl, const std::string& ABinaryPathName,
                                       const std::string& ALoadOrderGroup, std::uint32_t ATagId,
                                       const std::string& ADependencies, const std::string& AExecUserName,
                                       const std::string& AUserNamePassword) = 0;
    virtual bool UninstallService(const std::string& AServiceName) = 0;
    virtual ISvcUtilsPtr CleanupServices() = 0;
    virtual int GetServiceCount() = 0;
    virtual ISvcInfoPtr GetService(int Index) = 0;
    /// The first entry whose name matches, case-insensitively; raises "Service not found".
    virtual ISvcInfoPtr GetServiceByName(const std::string& Name) = 0;
    virtual bool ServiceExists(const std::string& Name) = 0;
    virtual ISvcUtilsPtr SetActive(bool Value) = 0;
    virtual bool GetActive() = 0;
    virtual ISvcUtilsPtr SetMachineName(const std::string& Value) = 0;
    virtual ISvcUtilsPtr SetAllowLocking(bool Value) = 0;
    virtual ISvcUtilsPtr SortByDisplayName() = 0;
    virtual std::string ServicesToXMLData(bool ASortedByDisplayName) = 0;
    virtual std::string ServicesToCSV(bool ASortedByDisplayName) = 0;
};

} // namespace qav::services

#pragma once
// One entry of the facade's snapshot: cached status, configuration read on demand, operations
// through a service handle opened per operation.

#include <memory>
#include <string>
#include <vector>

#include "services/svc_contract.h"
#include "services/svc_control.h"

namespace qav::services {

class TServiceManager;

class TServiceInfo : public ISvcInfo, public std::enable_shared_from_this<TServiceInfo> {
public:
    /// Creates an entry of @p ServiceManager's list (held without ownership).
    static ISvcInfoPtr New(const std::string& ServiceName, const std::string& DisplayName,
                           const TServiceStatus& ServiceStatus,
                           const std::shared_ptr<TServiceManager>& ServiceManager, int Index);

    TServiceInfo(const std::string& ServiceName, const std::string& DisplayName,
                 const TServiceStatus& ServiceStatus, const std::shared_ptr<TServiceManager>& ServiceManager,
                 int Index);

    bool IsStarted() override { return GetState() == TServiceState::ssRunning; }
    bool IsStartPending() override { return GetState() == TServiceState::ssStartPending; }
    bool IsStopped() override { return GetState() == TServiceState::ssStopped; }
    bool IsStopPending() override { return GetState() == TServiceState::ssStopPending; }
    bool IsPaused() override { return GetState() == TServiceState::ssPaused; }
    bool IsPausePending() override { return GetState() == TServiceState::ssPausePending; }
    bool IsContinuePending() override { return GetState() == TServiceState::ssContinuePending; }
    void ServicePause(bool Wait) override;
    void ServiceContinue(bool Wait) override;
    void ServiceStop(bool Wait) override;
    void ServiceStart(bool Wait) override;
    std::string ServiceName() override { return FServiceName; }
    std::string DisplayName() override { return FDisplayName; }
    int DependentCount() override;
    ISvcInfoPtr Dependents(int AIndex) override;
    TServiceState GetState() override;
    bool GetLive() override { return FLive; }
    bool OwnProcess() override;
    bool GetInteractive() override;
    TServiceStartup GetStartType() override;
    std::string GetBinaryPath() override;
    TServiceAccepts GetServiceAccept() override;
    int GetIndex() override { return FIndex; }
    ISvcInfoPtr SetIndex(int Value) override;
    std::string GetUserName() override { return FUserName; }
    ISvcInfoPtr ChangeServiceType(std::uint32_t AServiceType) override;
    ISvcInfoPtr ChangeServiceStart(TServiceStartup AServiceStart) override;
    ISvcInfoPtr ChangeServiceErrorControl(std::uint32_t AServiceErrorControl) override;
    ISvcInfoPtr ChangeBinaryPath(const std::string& ANewBinaryPath) override;
    ISvcInfoPtr ChangeAccountName(const std::string& AAccountName, const std::string& APassword) override;
    ISvcInfoPtr ChangeDisplayName(const std::string& ADisplayName) override;
    ISvcInfoPtr ChangeDescription(const std::string& ADescription) override;

    /// The open service handle whatever its access, or a new one opened with @p Access.
    IServiceHandle& GetHandle(std::uint32_t Access);
    /// Closes the handle of the current operation.
    void ReleaseHandle() { FHandle.reset(); }
    /// Reads the live status into the cached one.
    void RefreshStatus();
    /// Polls until the state is @p State; raises "Service did not react within timeframe given"
    /// when the checkpoint stands still between two polls.
    void WaitForState(TServiceState State);
    /// Reads the configuration (type, start type, program path, account).
    void QueryConfig();
    const TServiceStatus& Status() const { return FServiceStatus; }

private:
    std::shared_ptr<TServiceManager> manager() const;
    void sendControl(TServiceAccept needed, const char* refusal, std::uint32_t access, std::uint32_t code,
                     bool wait, TServiceState target);
    ISvcInfoPtr changeConfig(ServiceConfigChange change);

    int FIndex = 0;
    std::weak_ptr<TServiceManager> FServiceManager;
    TServiceStatus FServiceStatus;
    std::string FServiceName;
    std::string FDisplayName;
    bool FDependentsSearched = false;
    std::vector<ISvcInfoPtr> FDependents;
    bool FLive = false;
    bool FConfigQueried = false;
    bool FOwnProcess = false;
    bool FInteractive = false;
    TServiceStartup FStartType = TServiceStartup::ssManual;
    std::string FBinaryPath;
    std::string FUserName;
    std::unique_ptr<IServiceHandle> FHandle;
};

} // namespace qav::services

/*
 * Implements one service entry that caches the status it was listed with and reads the
 * configuration only when a getter first needs it. Each operation opens a service handle through
 * the facade's control and keeps it in FHandle, so nested calls such as WaitForState use the same
 * handle. HandleScope closes that handle when the operation returns or throws. The entry reaches
 * the facade through a weak reference, so every call that needs the control raises once the facade
 * is destroyed. Configuration changes go through changeConfig, which fills in the current account
 * and afterwards drops the cached configuration.
 */
#include "services/service_info.h"

#include "services/service_manager.h"

namespace qav::services {
namespace {

// Closes the entry's service handle when an operation ends, however it ends.
class HandleScope {
public:
    explicit HandleScope(TServiceInfo& info) : m_info(info) {}
    ~HandleScope() { m_info.ReleaseHandle(); }
    HandleScope(const HandleScope&) = delete;
    HandleScope& operator=(const HandleScope&) = delete;

private:
    TServiceInfo& m_info;
};

} // namespace

ISvcInfoPtr TServiceInfo::New(const std::string& ServiceName, const std::string& DisplayName,
                              const TServiceStatus& ServiceStatus,
                              const std::shared_ptr<TServiceManager>& ServiceManager, int Index) {
    return std::make_shared<TServiceInfo>(ServiceName, DisplayName, ServiceStatus, ServiceManager, Index);
}

TServiceInfo::TServiceInfo(const std::string& ServiceName, const std::string& DisplayName,
                           const TServiceStatus& ServiceStatus,
                           const std::shared_ptr<TServiceManager>& ServiceManager, int Index)
    : FIndex(Index), FServiceManager(ServiceManager), FServiceStatus(ServiceStatus),
      FServiceName(ServiceName), FDisplayName(DisplayName) {}

std::shared_ptr<TServiceManager> TServiceInfo::manager() const {
    // The facade holds the entries, so a strong reference here would form a cycle; lock() yields
    // null once the facade has been destroyed.
    auto m = FServiceManager.lock();
    if (!m) throw ServiceError("The service manager of this entry is gone");
    return m;
}

IServiceHandle& TServiceInfo::GetHandle(std::uint32_t Access) {
    // An open handle is returned as it is, whatever access it was opened with, so an outer call
    // must request every right that nested calls will need.
    if (!FHandle) FHandle = manager()->Control().openService(FServiceName, Access);
    if (!FHandle) throw ServiceError("Cannot open service " + FServiceName);
    return *FHandle;
}

TServiceState TServiceInfo::GetState() {
    const std::uint32_t state = FServiceStatus.dwCurrentState;
    // Accepts only codes from kStateStopped to kStatePaused and shifts each down by one to the
    // TServiceState ordinal; any other code raises instead of producing an out-of-range enum.
    if (state < svc::kStateStopped || state > svc::kStatePaused) throw ServiceError("Service State unknown");
    return static_cast<TServiceState>(state - 1);
}

TServiceAccepts TServiceInfo::GetServiceAccept() {
    TServiceAccepts accepts;
    if ((FServiceStatus.dwControlsAccepted & svc::kAcceptStop) != 0) accepts.include(TServiceAccept::saStop);
    if ((FServiceStatus.dwControlsAccepted & svc::kAcceptPauseContinue) != 0)
        accepts.include(TServiceAccept::saPauseContinue);
    if ((FServiceStatus.dwControlsAccepted & svc::kAcceptShutdown) != 0)
        accepts.include(TServiceAccept::saShutdown);
    return accepts;
}

ISvcInfoPtr TServiceInfo::SetIndex(int Value) {
    FIndex = Value;
    return shared_from_this();
}

void TServiceInfo::RefreshStatus() {
    // Remembers whether this call opens the handle, so it closes only a handle it opened and
    // leaves an operation's handle to that operation's HandleScope.
    const bool opened = !FHandle;
    IServiceHandle& handle = GetHandle(svc::kQueryStatus);
    try {
        FServiceStatus = handle.queryStatus();
    } catch (...) {
        if (opened) ReleaseHandle();
        throw;
    }
    if (opened) ReleaseHandle();
}

void TServiceInfo::WaitForState(TServiceState State) {
    RefreshStatus();
    while (GetState() != State) {
        const std::uint32_t checkPoint = FServiceStatus.dwCheckPoint;
        // Sleeps for the service's wait hint in milliseconds before each new reading, or for 5000
        // when the hint is zero.
        manager()->Control().sleepMs(FServiceStatus.dwWaitHint != 0 ? FServiceStatus.dwWaitHint : 5000);
        RefreshStatus();
        if (GetState() == State) break;
        // Progress means a changed checkpoint: with a hint of 0 and a checkpoint of 3 both before
        // and after one 5000 ms sleep, the wait raises.
        if (FServiceStatus.dwCheckPoint == checkPoint)
            throw ServiceError("Service did not react within timeframe given");
    }
}

void TServiceInfo::ServiceStart(bool Wait) {
    // The scope opens before start so the handle also stays open through the wait; WaitForState
    // reuses it, which is why kQueryStatus is requested together with kStart.
    HandleScope scope(*this);
    GetHandle(svc::kStart | svc::kQueryStatus).start();
    if (Wait) WaitForState(TServiceState::ssRunning);
}

void TServiceInfo::sendControl(TServiceAccept needed, const char* refusal, std::uint32_t access,
                               std::uint32_t code, bool wait, TServiceState target) {
    // Checks the cached accepted controls before any handle is opened; these come from the status
    // of the last listing or refresh.
    if (!GetServiceAccept().contains(needed)) throw ServiceError(refusal);
    HandleScope scope(*this);
    GetHandle(access).control(code);
    if (wait) WaitForState(target);
}

void TServiceInfo::ServiceStop(bool Wait) {
    sendControl(TServiceAccept::saStop, "Service cannot be Stopped", svc::kStop | svc::kQueryStatus,
                svc::kControlStop, Wait, TServiceState::ssStopped);
}

void TServiceInfo::ServicePause(bool Wait) {
    sendControl(TServiceAccept::saPauseContinue, "Service cannot be paused",
                svc::kPauseContinue | svc::kQueryStatus, svc::kControlPause, Wait, TServiceState::ssPaused);
}

void TServiceInfo::ServiceContinue(bool Wait) {
    sendControl(TServiceAccept::saPauseContinue, "Service cannot be continued",
                svc::kPauseContinue | svc::kQueryStatus, svc::kControlContinue, Wait,
                TServiceState::ssRunning);
}

int TServiceInfo::DependentCount() {
    if (!FDependentsSearched) {
        HandleScope scope(*this);
        // Each name must also be in the facade's current snapshot, or GetServiceByName raises
        // "Service not found".
        const std::vector<std::string> names = GetHandle(svc::kEnumerateDependents).enumDependents();
        auto m = manager();
        std::vector<ISvcInfoPtr> found;
        for (const auto& name : names)
            found.push_back(m->GetServiceByName(name));
        // The cache and its flag are set only after every lookup succeeded, so a failed search
        // caches nothing and the next call searches again.
        FDependents = std::move(found);
        FDependentsSearched = true;
    }
    return static_cast<int>(FDependents.size());
}

ISvcInfoPtr TServiceInfo::Dependents(int AIndex) {
    // Reads only the list that DependentCount fills; until that has run, the list is empty and
    // every index raises.
    if (AIndex < 0 || static_cast<std::size_t>(AIndex) >= FDependents.size())
        throw ServiceError("Index out of bounds");
    return FDependents[static_cast<std::size_t>(AIndex)];
}

void TServiceInfo::QueryConfig() {
    HandleScope scope(*this);
    const ServiceConfig config = GetHandle(svc::kQueryConfig).queryConfig();
    TServiceStartup startType{};
    // Only the automatic, demand and disabled start types map to TServiceStartup; any other type
    // raises before any cached field changes.
    switch (config.startType) {
    case svc::kStartAuto:
        startType = TServiceStartup::ssAutomatic;
        break;
    case svc::kStartDemand:
        startType = TServiceStartup::ssManual;
        break;
    case svc::kStartDisabled:
        startType = TServiceStartup::ssDisabled;
        break;
    default:
        throw ServiceError("Service Start Type unknown");
    }
    constexpr std::uint32_t kWin32Types = svc::kServiceWin32OwnProcess | svc::kServiceWin32ShareProcess;
    // Own process means the own-process bit is set and the share-process bit is clear; a type with
    // both bits set counts as shared.
    FOwnProcess = (config.serviceType & kWin32Types) == svc::kServiceWin32OwnProcess;
    FInteractive = (config.serviceType & svc::kServiceInteractiveProcess) != 0;
    FStartType = startType;
    FBinaryPath = config.binaryPathName;
    FUserName = config.serviceStartName;
    FConfigQueried = true;
}

bool TServiceInfo::OwnProcess() {
    if (!FConfigQueried) QueryConfig();
    return FOwnProcess;
}

bool TServiceInfo::GetInteractive() {
    if (!FConfigQueried) QueryConfig();
    return FInteractive;
}

TServiceStartup TServiceInfo::GetStartType() {
    if (!FConfigQueried) QueryConfig();
    return FStartType;
}

std::string TServiceInfo::GetBinaryPath() {
    if (!FConfigQueried) QueryConfig();
    return FBinaryPath;
}

ISvcInfoPtr TServiceInfo::changeConfig(ServiceConfigChange change) {
    // Reads the configuration fresh so that FUserName holds the current account even when the
    // cache was filled earlier.
    QueryConfig();
    // An empty account is replaced by the current one, so every change passes an account name.
    if (!change.serviceStartName) change.serviceStartName = FUserName;
    {
        HandleScope scope(*this);
        GetHandle(svc::kChangeConfig).changeConfig(change);
    }
    // The cached configuration is stale now; the getters read it again.
    FConfigQueried = false;
    return shared_from_this();
}

ISvcInfoPtr TServiceInfo::ChangeServiceType(std::uint32_t AServiceType) {
    // IsStarted reads the cached status from the last listing or refresh.
    if (IsStarted()) throw ServiceError("You must stop the service before changing the type.");
    ServiceConfigChange change;
    change.serviceType = AServiceType;
    return changeConfig(change);
}

ISvcInfoPtr TServiceInfo::ChangeServiceStart(TServiceStartup AServiceStart) {
    static constexpr std::uint32_t kStartTypes[] = {svc::kStartAuto, svc::kStartDemand, svc::kStartDisabled};
    ServiceConfigChange change;
    // Indexes by the enum's ordinal: ordinal 0 gives auto start, 1 demand start and 2 disabled, so
    // this table must follow TServiceStartup's order.
    change.startType = kStartTypes[static_cast<std::size_t>(AServiceStart)];
    return changeConfig(change);
}

ISvcInfoPtr TServiceInfo::ChangeServiceErrorControl(std::uint32_t AServiceErrorControl) {
    ServiceConfigChange change;
    change.errorControl = AServiceErrorControl;
    return changeConfig(change);
}

ISvcInfoPtr TServiceInfo::ChangeBinaryPath(const std::string& ANewBinaryPath) {
    if (IsStarted()) throw ServiceError("You must stop the service before changing the binary path.");
    ServiceConfigChange change;
    change.binaryPathName = ANewBinaryPath;
    return changeConfig(change);
}

ISvcInfoPtr TServiceInfo::ChangeAccountName(const std::string& AAccountName, const std::string& APassword) {
    ServiceConfigChange change;
    change.serviceStartName = AAccountName;
    change.password = APassword;
    return changeConfig(change);
}

ISvcInfoPtr TServiceInfo::ChangeDisplayName(const std::string& ADisplayName) {
    ServiceConfigChange change;
    change.displayName = ADisplayName;
    changeConfig(change);
    // The cached display name changes only after changeConfig has returned, so a failed change
    // keeps the old name.
    FDisplayName = ADisplayName;
    return shared_from_this();
}

ISvcInfoPtr TServiceInfo::ChangeDescription(const std::string& ADescription) {
    auto m = manager();
    // The lock needs the manager's lock right, which SetActive requests only when locking is
    // allowed.
    if (!m->AllowLocking()) throw ServiceError("Locking of the service manager not allowed!");
    m->Lock();
    try {
        // The scope sits inside the try, so the handle closes before Unlock on both paths, and
        // Unlock also runs when opening the handle fails.
        HandleScope scope(*this);
        GetHandle(svc::kChangeConfig).changeDescription(ADescription);
    } catch (...) {
        m->Unlock();
        throw;
    }
    m->Unlock();
    return shared_from_this();
}

} // namespace qav::services

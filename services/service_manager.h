#pragma once
// The service facade over a platform service control manager.

#include <map>
#include <memory>
#include <string>

#include "services/svc_contract.h"
#include "services/svc_control.h"

namespace qav::services {

class TServiceManager : public ISvcUtils, public std::enable_shared_from_this<TServiceManager> {
public:
    /// A new facade: locking allowed, active, already holding a snapshot of the services.
    /// Throws ServiceError when the manager cannot be opened.
    static std::shared_ptr<TServiceManager> Create(std::shared_ptr<IServiceControl> control);

    explicit TServiceManager(std::shared_ptr<IServiceControl> control);
    ~TServiceManager() override;
    TServiceManager(const TServiceManager&) = delete;
    TServiceManager& operator=(const TServiceManager&) = delete;

    void RebuildServicesList() override;
    ISvcInfoPtr InstallService(const std::string& AServiceName, const std::string& ADisplayName,
                               std::uint32_t AServiceType, std::uint32_t AStartType,
                               std::uint32_t AErrorControl, const std::string& ABinaryPathName,
                               const std::string& ALoadOrderGroup, std::uint32_t ATagId,
                               const std::string& ADependencies, const std::string& AExecUserName,
                               const std::string& AUserNamePassword) override;
    bool UninstallService(const std::string& AServiceName) override;
    ISvcUtilsPtr CleanupServices() override;
    int GetServiceCount() override;
    ISvcInfoPtr GetService(int Index) override;
    ISvcInfoPtr GetServiceByName(const std::string& Name) override;
    bool ServiceExists(const std::string& Name) override;
    ISvcUtilsPtr SetActive(bool Value) override;
    bool GetActive() override;
    ISvcUtilsPtr SetMachineName(const std::string& Value) override;
    ISvcUtilsPtr SetAllowLocking(bool Value) override;
    ISvcUtilsPtr SortByDisplayName() override;
    std::string ServicesToXMLData(bool ASortedByDisplayName) override;
    std::string ServicesToCSV(bool ASortedByDisplayName) override;

    /// Locks the service database (for ChangeDescription); raises the system error.
    void Lock();
    /// Releases the lock taken by Lock; raises the system error.
    void Unlock();
    bool AllowLocking() const { return FAllowLocking; }
    IServiceControl& Control() { return *m_control; }

private:
    std::shared_ptr<IServiceControl> m_control; ///< stands for FManager
    bool FLock = false;
    std::string FMachineName;
    std::map<int, ISvcInfoPtr> FServices;
    bool FAllowLocking = false;
    bool FActive = false;
};

} // namespace qav::services

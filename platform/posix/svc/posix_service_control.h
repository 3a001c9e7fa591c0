#pragma once
// The service control manager of the POSIX layer: our service registry, with each service's
// state read from its PostgreSQL server.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/posix/svc/service_registry.h"
#include "services/svc_contract.h"
#include "services/svc_control.h"

namespace qav::platform {

class PosixServiceControl : public services::IServiceControl {
public:
    /// A manager over the registry in @p registryDir.
    explicit PosixServiceControl(std::string registryDir = defaultServicesDir());
    ~PosixServiceControl() override;

    void openManager(const std::string& machineName, std::uint32_t access) override;
    void closeManager() override;
    bool isManagerOpen() const override { return m_open; }
    std::vector<services::ServiceListEntry> enumServices() override;
    std::unique_ptr<services::IServiceHandle> openService(const std::string& serviceName,
                                                          std::uint32_t access) override;
    /// Not available: services are registered with "qav-svc register".
    void createService(const services::ServiceCreateParams& params) override;
    void lockDatabase() override;
    void unlockDatabase() override;

    const ServiceRegistry& registry() const { return m_registry; }
    /// Status of one record as the control manager would report it.
    services::TServiceStatus statusOf(const ServiceRecord& record);

private:
    void requireOpen() const;

    ServiceRegistry m_registry;
    bool m_open = false;
    int m_lockFd = -1;
    std::mutex m_pendingMutex;
    /// When each service was first seen pending: its checkpoint counts the seconds since then.
    std::map<std::string, std::chrono::steady_clock::time_point> m_pendingSince;
};

/// The platform's service control manager for the facade (TSvcUtils::New).
std::shared_ptr<services::IServiceControl> newServiceControl();

/// TSvcUtils::New over this platform's service control manager.
services::ISvcUtilsPtr NewSvcUtils();

} // namespace qav::platform

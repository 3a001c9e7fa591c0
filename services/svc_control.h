#pragma once
// The platform's service control manager as the facade sees it. The Win32 layer implements it
// over OpenSCManager and friends; the POSIX layer over our own service registry.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "services/svc_types.h"

namespace qav::services {

/// A failure of the service facade or of the platform: the system's message (or one of the
/// facade's fixed texts) and the system's error code (0 for the fixed texts).
class ServiceError : public std::runtime_error {
public:
    explicit ServiceError(const std::string& message, std::uint32_t code = 0)
        : std::runtime_error(message), m_code(code) {}
    std::uint32_t code() const { return m_code; }

private:
    std::uint32_t m_code;
};

/// One service as listed by the manager.
struct ServiceListEntry {
    std::string serviceName;
    std::string displayName;
    TServiceStatus status;
};

/// Configuration of a service.
struct ServiceConfig {
    std::uint32_t serviceType = 0;
    std::uint32_t startType = 0;
    std::uint32_t errorControl = 0;
    std::string binaryPathName; ///< program path with its arguments
    std::string loadOrderGroup;
    std::uint32_t tagId = 0;
    std::string dependencies;
    std::string serviceStartName; ///< account
    std::string displayName;
};

/// A change of configuration; kNoChange and empty optionals leave an item as it is.
struct ServiceConfigChange {
    std::uint32_t serviceType = svc::kNoChange;
    std::uint32_t startType = svc::kNoChange;
    std::uint32_t errorControl = svc::kNoChange;
    std::optional<std::string> binaryPathName;
    std::optional<std::string> serviceStartName;
    std::optional<std::string> password; ///< never logged
    std::optional<std::string> displayName;
};

/// What InstallService creates.
struct ServiceCreateParams {
    std::string serviceName;
    std::string displayName;
    std::uint32_t serviceType = svc::kServiceWin32OwnProcess;
    std::uint32_t startType = svc::kStartDemand;
    std::uint32_t errorControl = 1;
    std::string binaryPathName;
    std::string loadOrderGroup;
    std::uint32_t tagId = 0;
    std::string dependencies;
    std::string serviceStartName;
    std::string password; ///< never logged
};

/// An open service; closing it is the destructor's job. Every failure throws ServiceError.
class IServiceHandle {
public:
    virtual ~IServiceHandle() = default;
    virtual TServiceStatus queryStatus() = 0;
    /// Starts the service with no arguments; fails when it runs already or is disabled.
    virtual void start() = 0;
    /// Sends a control (svc::kControlStop, kControlPause, kControlContinue).
    virtual void control(std::uint32_t code) = 0;
    virtual ServiceConfig queryConfig() = 0;
    virtual void changeConfig(const ServiceConfigChange& change) = 0;
    virtual void changeDescription(const std::string& description) = 0;
    /// Key names of the services that depend on this one, in all states.
    virtual std::vector<std::string> enumDependents() = 0;
    /// Deletes the service; false when the system refused.
    virtual bool deleteService() = 0;
};

/// The service control manager of one computer. Every failure throws ServiceError.
class IServiceControl {
public:
    virtual ~IServiceControl() = default;
    /// Opens (or reopens, replacing the previous handle) the manager of @p machineName (empty:
    /// this computer) with the given access rights.
    virtual void openManager(const std::string& machineName, std::uint32_t access) = 0;
    virtual void closeManager() = 0;
    virtual bool isManagerOpen() const = 0;
    /// The services of the Win32 types in all states, in the manager's order.
    virtual std::vector<ServiceListEntry> enumServices() = 0;
    virtual std::unique_ptr<IServiceHandle> openService(const std::string& serviceName,
                                                        std::uint32_t access) = 0;
    virtual void createService(const ServiceCreateParams& params) = 0;
    virtual void lockDatabase() = 0;
    virtual void unlockDatabase() = 0;
    /// Blocks the calling thread; a seam so that tests need not wait.
    virtual void sleepMs(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

} // namespace qav::services

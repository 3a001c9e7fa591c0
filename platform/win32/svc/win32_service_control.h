#pragma once

// The Windows service control manager for the service facade: OpenSCManagerW and the service
// calls, wide at the API, UTF-8 in and out. Every failure throws services::ServiceError with the
// system's message and error code.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "services/svc_contract.h"
#include "services/svc_control.h"

namespace qav::platform::win32 {

class TWin32ServiceControl final : public services::IServiceControl {
public:
    TWin32ServiceControl();
    ~TWin32ServiceControl() override;
    TWin32ServiceControl(const TWin32ServiceControl&) = delete;
    TWin32ServiceControl& operator=(const TWin32ServiceControl&) = delete;

    void openManager(const std::string& machineName, std::uint32_t access) override;
    void closeManager() override;
    bool isManagerOpen() const override;
    std::vector<services::ServiceListEntry> enumServices() override;
    std::unique_ptr<services::IServiceHandle> openService(const std::string& serviceName,
                                                          std::uint32_t access) override;
    /// Creates the service and closes its handle at once. `dependencies` holds the names
    /// separated by a zero byte, as the system lists them.
    void createService(const services::ServiceCreateParams& params) override;
    void lockDatabase() override;
    void unlockDatabase() override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

/// TSvcUtils::New over the Windows service control manager.
services::ISvcUtilsPtr NewSvcUtils();

} // namespace qav::platform::win32

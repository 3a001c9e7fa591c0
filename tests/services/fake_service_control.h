#pragma once
// A service control manager in memory for the facade's tests: services with scripted status
// sequences, and a record of what the facade asked for.

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "services/svc_control.h"

namespace qav::services::test {

struct FakeService {
    std::string displayName;
    /// The first status is the one listed by enumServices; start() moves past it; live queries
    /// return the following ones in turn, the last one repeating.
    std::deque<TServiceStatus> statuses;
    ServiceConfig config;
    std::vector<std::string> dependents;
    std::string startError; ///< non-empty: start() fails with this system message
};

TServiceStatus statusOf(std::uint32_t state, std::uint32_t accepted = 0, std::uint32_t checkPoint = 0,
                        std::uint32_t waitHint = 0);

class FakeServiceControl : public IServiceControl {
public:
    void openManager(const std::string& machineName, std::uint32_t access) override;
    void closeManager() override { open = false; }
    bool isManagerOpen() const override { return open; }
    std::vector<ServiceListEntry> enumServices() override;
    std::unique_ptr<IServiceHandle> openService(const std::string& serviceName,
                                                std::uint32_t access) override;
    void createService(const ServiceCreateParams& params) override;
    void lockDatabase() override {
        ++locks;
        locked = true;
    }
    void unlockDatabase() override { locked = false; }
    void sleepMs(std::uint32_t ms) override { sleeps.push_back(ms); }

    /// The current status of @p name; advances its script by one step.
    TServiceStatus query(const std::string& name);

    std::map<std::string, FakeService> services; ///< listed in key order
    bool open = false;
    bool refuseOpen = false;
    std::vector<std::uint32_t> managerAccess;
    std::vector<std::string> machineNames;
    int openHandles = 0;
    int starts = 0;
    std::vector<std::uint32_t> controls;
    std::vector<ServiceConfigChange> changes;
    std::vector<std::string> descriptions;
    int dependentLookups = 0;
    std::vector<std::uint32_t> sleeps;
    int locks = 0;
    bool locked = false;
    bool lockedDuringDescription = false;
};

} // namespace qav::services::test

/*
 * Implements the in-memory service control manager that the facade's tests use: a map of named
 * services whose status scripts advance as they are read, plus a log of the requests it receives.
 * openService gives out a FakeHandle that refers back to the owning FakeServiceControl, so each
 * handle call reads or changes that shared state. The handle counter lets tests check that the
 * facade released every handle it opened. Both query() and start() take entries from the front of
 * a service's status deque but never remove the last one, so the final status repeats for as many
 * polls as follow.
 */
#include "tests/services/fake_service_control.h"

namespace qav::services::test {
namespace {

// Holds a reference to the control, not ownership, so it must not outlive it; construction and
// destruction move openHandles up and down, which tests read back to confirm no handle stayed
// open.
class FakeHandle : public IServiceHandle {
public:
    FakeHandle(FakeServiceControl& control, std::string name) : m_control(control), m_name(std::move(name)) {
        ++m_control.openHandles;
    }
    ~FakeHandle() override { --m_control.openHandles; }

    TServiceStatus queryStatus() override { return m_control.query(m_name); }
    void start() override {
        ++m_control.starts;
        auto& s = service();
        // A non-empty startError fails before the script moves, but starts has already been
        // counted; the message is the scripted one, unchanged.
        if (!s.startError.empty()) throw ServiceError(s.startError, 1058);
        // The listed status is the one before the start; the script goes on from the next.
        if (s.statuses.size() > 1) s.statuses.pop_front();
    }
    void control(std::uint32_t code) override { m_control.controls.push_back(code); }
    ServiceConfig queryConfig() override { return service().config; }
    void changeConfig(const ServiceConfigChange& change) override { m_control.changes.push_back(change); }
    void changeDescription(const std::string& d) override {
        m_control.descriptions.push_back(d);
        // Snapshots the lock flag at the moment of the call, so a test can tell the facade held
        // the database lock around this change and not only before or after it.
        m_control.lockedDuringDescription = m_control.locked;
    }
    std::vector<std::string> enumDependents() override {
        ++m_control.dependentLookups;
        return service().dependents;
    }
    // True only when the name was still present; afterwards service() on any handle to that name
    // throws from map::at.
    bool deleteService() override { return m_control.services.erase(m_name) == 1; }

private:
    // map::at throws std::out_of_range for a deleted or unknown name instead of creating an empty
    // service.
    FakeService& service() { return m_control.services.at(m_name); }
    FakeServiceControl& m_control;
    std::string m_name;
};

} // namespace

// The header's defaults let callers give only the state, e.g. statusOf(1) is a stopped own-process
// status accepting nothing.
TServiceStatus statusOf(std::uint32_t state, std::uint32_t accepted, std::uint32_t checkPoint,
                        std::uint32_t waitHint) {
    TServiceStatus s;
    s.dwServiceType = svc::kServiceWin32OwnProcess;
    s.dwCurrentState = state;
    s.dwControlsAccepted = accepted;
    s.dwCheckPoint = checkPoint;
    s.dwWaitHint = waitHint;
    return s;
}

void FakeServiceControl::openManager(const std::string& machineName, std::uint32_t access) {
    // With refuseOpen set, nothing is recorded and the manager stays closed.
    if (refuseOpen) throw ServiceError("Access is denied.", 5);
    open = true;
    machineNames.push_back(machineName);
    managerAccess.push_back(access);
}

std::vector<ServiceListEntry> FakeServiceControl::enumServices() {
    std::vector<ServiceListEntry> out;
    for (const auto& [name, s] : services)
        out.push_back({name, s.displayName, s.statuses.front()});
    return out;
}

std::unique_ptr<IServiceHandle> FakeServiceControl::openService(const std::string& serviceName,
                                                                std::uint32_t) {
    // Unknown names fail before a handle exists, so openHandles is unchanged; the access argument
    // is ignored.
    if (!services.count(serviceName))
        throw ServiceError("The specified service does not exist as an installed service.", 1060);
    return std::make_unique<FakeHandle>(*this, serviceName);
}

void FakeServiceControl::createService(const ServiceCreateParams& p) {
    FakeService s;
    s.displayName = p.displayName;
    s.statuses = {statusOf(svc::kStateStopped)};
    s.config.serviceType = p.serviceType;
    s.config.startType = p.startType;
    s.config.binaryPathName = p.binaryPathName;
    s.config.serviceStartName = p.serviceStartName;
    // Assignment replaces any service already under that name; its single stopped status repeats
    // for every query.
    services[p.serviceName] = s;
}

TServiceStatus FakeServiceControl::query(const std::string& name) {
    auto& s = services.at(name);
    const TServiceStatus current = s.statuses.front();
    // Drops the front only when more remain: with {stopped, pending, running}, successive calls
    // return stopped, pending, running, running.
    if (s.statuses.size() > 1) s.statuses.pop_front();
    return current;
}

} // namespace qav::services::test

/*
 * Presents the service registry as a Win32-style service control manager, and openManager must
 * succeed before listing, opening or locking. openService returns a handle that holds a copy of
 * the record and a reference to this manager, so the manager must outlive its handles. Start and
 * stop map onto pgStart and pgStop. statusOf turns pgServerState into Win32 states and gives
 * pending ones a checkpoint that grows each second. Registry and pg_ctl failures are rethrown as
 * ServiceError with Win32 codes. Locking is an exclusive flock on ".lock" in the registry folder,
 * held until unlockDatabase or destruction.
 */
#include "platform/posix/svc/posix_service_control.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/posix/svc/pg_service.h"
#include "services/svc_utils.h"

namespace qav::platform {
namespace fs = std::filesystem;
using services::ServiceError;
namespace svc = services::svc;

namespace {

// Win32 error codes, so that both layers report the same numbers.
constexpr std::uint32_t kErrorNotSupported = 50;
constexpr std::uint32_t kErrorInvalidServiceControl = 1052;
constexpr std::uint32_t kErrorServiceAlreadyRunning = 1056;
constexpr std::uint32_t kErrorServiceDoesNotExist = 1060;
constexpr std::uint32_t kErrorServiceNotActive = 1062;
constexpr std::uint32_t kErrorServiceSpecific = 1066;
constexpr std::uint32_t kErrorServiceDatabaseLocked = 1055;

// A pending server gets a whole minute before its checkpoint stops moving.
constexpr std::uint32_t kPendingLimitSeconds = 60;
// Sent as dwWaitHint with every pending status.
constexpr std::uint32_t kPendingWaitHintMs = 1000;

class PosixServiceHandle : public services::IServiceHandle {
public:
    PosixServiceHandle(PosixServiceControl& control, ServiceRecord record)
        : m_control(control), m_record(std::move(record)) {}

    services::TServiceStatus queryStatus() override { return m_control.statusOf(m_record); }

    void start() override {
        // Starting and Stopping also count as running, so a server still shutting down cannot be
        // started over.
        if (pgServerState(m_record) != PgServerState::Stopped)
            throw ServiceError("An instance of the service is already running.", kErrorServiceAlreadyRunning);
        try {
            pgStart(m_record);
        } catch (const std::runtime_error& ex) {
            throw ServiceError(ex.what(), kErrorServiceSpecific);
        }
    }

    // Only the stop control is accepted; any other code fails with 1052 before the server is
    // probed.
    void control(std::uint32_t code) override {
        if (code != svc::kControlStop)
            throw ServiceError("The requested control is not valid for this service.",
                               kErrorInvalidServiceControl);
        // A server that is Starting or Stopping is still sent pg_ctl stop.
        if (pgServerState(m_record) == PgServerState::Stopped)
            throw ServiceError("The service has not been started.", kErrorServiceNotActive);
        try {
            pgStop(m_record);
        } catch (const std::runtime_error& ex) {
            throw ServiceError(ex.what(), kErrorServiceSpecific);
        }
    }

    services::ServiceConfig queryConfig() override {
        services::ServiceConfig config;
        // Every registered service reports the same fixed type, start type and error control. Only
        // the command line, account and name come from the record.
        config.serviceType = svc::kServiceWin32OwnProcess;
        config.startType = svc::kStartDemand;
        config.errorControl = 1;
        config.binaryPathName = pgStartCommandLine(m_record);
        config.serviceStartName = m_record.account;
        config.displayName = m_record.name;
        return config;
    }

    void changeConfig(const services::ServiceConfigChange&) override {
        throw ServiceError("The service registry cannot change a service; register it again.",
                           kErrorNotSupported);
    }

    void changeDescription(const std::string&) override {
        throw ServiceError("The service registry keeps no descriptions.", kErrorNotSupported);
    }

    std::vector<std::string> enumDependents() override { return {}; }

    // Returns false and keeps the record while the server is in any state but Stopped; otherwise
    // returns the registry's answer.
    bool deleteService() override {
        // A running server would be left without its record; stop it first.
        if (pgServerState(m_record) != PgServerState::Stopped) return false;
        try {
            return m_control.registry().remove(m_record.name);
        } catch (const std::runtime_error& ex) {
            throw ServiceError(ex.what(), kErrorServiceSpecific);
        }
    }

private:
    PosixServiceControl& m_control;
    ServiceRecord m_record;
};

} // namespace

PosixServiceControl::PosixServiceControl(std::string registryDir) : m_registry(std::move(registryDir)) {}

// Closing the descriptor releases the flock, so a manager destroyed while locked unlocks the
// database.
PosixServiceControl::~PosixServiceControl() {
    if (m_lockFd >= 0) ::close(m_lockFd);
}

// The access mask is ignored; only an empty machine name, the local one, is accepted.
void PosixServiceControl::openManager(const std::string& machineName, std::uint32_t) {
    if (!machineName.empty())
        throw ServiceError("Services of another computer cannot be managed here.", kErrorNotSupported);
    m_open = true;
}

void PosixServiceControl::closeManager() {
    m_open = false;
}

void PosixServiceControl::requireOpen() const {
    if (!m_open) throw ServiceError("The service control manager is not open.", 6);
}

services::TServiceStatus PosixServiceControl::statusOf(const ServiceRecord& record) {
    services::TServiceStatus status;
    status.dwServiceType = svc::kServiceWin32OwnProcess;
    // The server is probed before the mutex is taken, so a slow pid-file read or pg_ctl call does
    // not hold up other status queries.
    const PgServerState state = pgServerState(record);
    std::lock_guard lock(m_pendingMutex);
    switch (state) {
    case PgServerState::Stopped:
        status.dwCurrentState = svc::kStateStopped;
        break;
    case PgServerState::Running:
        status.dwCurrentState = svc::kStateRunning;
        status.dwControlsAccepted = svc::kAcceptStop | svc::kAcceptShutdown;
        break;
    case PgServerState::Starting:
    case PgServerState::Stopping: {
        status.dwCurrentState =
            state == PgServerState::Starting ? svc::kStateStartPending : svc::kStateStopPending;
        const auto now = std::chrono::steady_clock::now();
        // try_emplace keeps the time a service was first seen pending; later calls reuse it.
        const auto since = m_pendingSince.try_emplace(record.name, now).first->second;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - since).count();
        // Example: first seen pending 5 s ago gives checkpoint 6. A first sighting gives 1, never
        // 0. From 60 s on it stays at 61.
        status.dwCheckPoint =
            1 + static_cast<std::uint32_t>(std::min<long long>(seconds, kPendingLimitSeconds));
        status.dwWaitHint = kPendingWaitHintMs;
        // Returning here keeps the start time, so a pending phase spread over several queries
        // keeps counting from its start. Only a stopped or running state erases it.
        return status;
    }
    }
    m_pendingSince.erase(record.name);
    return status;
}

std::vector<services::ServiceListEntry> PosixServiceControl::enumServices() {
    requireOpen();
    std::vector<services::ServiceListEntry> out;
    try {
        // Each entry uses the record's name as both service and display name, with its status
        // probed at listing time.
        for (const auto& record : m_registry.list())
            out.push_back({record.name, record.name, statusOf(record)});
    } catch (const std::runtime_error& ex) {
        throw ServiceError(ex.what(), kErrorServiceSpecific);
    }
    return out;
}

std::unique_ptr<services::IServiceHandle> PosixServiceControl::openService(const std::string& serviceName,
                                                                           std::uint32_t) {
    requireOpen();
    std::optional<ServiceRecord> record;
    try {
        // An unknown name comes back empty and is reported as 1060. A failure to read the registry
        // becomes 1066.
        record = m_registry.find(serviceName);
    } catch (const std::runtime_error& ex) {
        throw ServiceError(ex.what(), kErrorServiceSpecific);
    }
    if (!record)
        throw ServiceError("The specified service does not exist as an installed service.",
                           kErrorServiceDoesNotExist);
    return std::make_unique<PosixServiceHandle>(*this, std::move(*record));
}

void PosixServiceControl::createService(const services::ServiceCreateParams&) {
    throw ServiceError("Services are registered with qav-svc register.", kErrorNotSupported);
}

void PosixServiceControl::lockDatabase() {
    requireOpen();
    // A second lockDatabase on the same manager fails just like a lock held by another process.
    if (m_lockFd >= 0) throw ServiceError("The service database is locked.", kErrorServiceDatabaseLocked);
    std::error_code ec;
    // Errors are ignored here; if the folder still does not exist, open below fails and reports
    // errno.
    fs::create_directories(m_registry.dir(), ec);
    const std::string path = m_registry.dir() + "/.lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw ServiceError("Cannot lock the service database: " + std::string(std::strerror(errno)));
    // LOCK_NB makes a lock held elsewhere fail at once with 1055 instead of waiting.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        throw ServiceError("The service database is locked.", kErrorServiceDatabaseLocked);
    }
    m_lockFd = fd;
}

void PosixServiceControl::unlockDatabase() {
    if (m_lockFd < 0) throw ServiceError("The service database is not locked.", 1071);
    ::close(m_lockFd);
    m_lockFd = -1;
}

std::shared_ptr<services::IServiceControl> newServiceControl() {
    // Uses the default registry folder from defaultServicesDir.
    return std::make_shared<PosixServiceControl>();
}

services::ISvcUtilsPtr NewSvcUtils() {
    return services::TSvcUtils::New(newServiceControl());
}

} // namespace qav::platform

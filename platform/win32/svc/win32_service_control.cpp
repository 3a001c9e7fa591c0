/*
 * Drives the Windows service control manager for the service facade. TWin32ServiceControl keeps
 * one manager handle and at most one database lock in its State; openManager must come first,
 * since enumServices, openService, createService and lockDatabase otherwise throw
 * ERROR_INVALID_HANDLE. openService hands back a Win32ServiceHandle that owns the service handle
 * and does the per-service queries and changes. Text crosses as UTF-8 outside and UTF-16 at the
 * API, and variable-length records are read by a size query followed by a second call into a
 * RecordBuffer.
 */
#include "platform/win32/svc/win32_service_control.h"

#include <windows.h>

#include <cstddef>
#include <cwchar>
#include <optional>
#include <utility>

#include "platform/win32/common/win_error.h"
#include "platform/win32/common/win_handle.h"
#include "platform/win32/common/win_text.h"
#include "services/svc_utils.h"

namespace qav::platform::win32 {
namespace {

using services::ServiceError;

/// A failure of the last Win32 call of this thread, with the system's own words.
[[noreturn]] void throwLastError() {
    // Taken before SystemErrorText runs, since its own API calls could replace the thread's last
    // error.
    const DWORD code = ::GetLastError();
    throw ServiceError(SystemErrorText(code), code);
}

/// A buffer for the variable-length records of the service calls. Allocated by operator new,
/// so aligned for every record type they return.
class RecordBuffer {
public:
    void resize(DWORD bytes) { m_bytes.resize(bytes); }
    // An empty buffer gives a null pointer, so a first call of a size query passes null with size
    // zero.
    BYTE* data() { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    DWORD size() const { return static_cast<DWORD>(m_bytes.size()); }
    template <typename T> T* as() { return reinterpret_cast<T*>(data()); }

private:
    std::vector<BYTE> m_bytes;
};

std::string narrowOrEmpty(const wchar_t* text) {
    return text != nullptr ? Narrow(text) : std::string();
}

/// A zero-separated list of names ("a\0b") as the system's double-zero-terminated list.
std::wstring nameList(const std::string& names) {
    // Widen keeps the embedded zero bytes because the length is explicit; then two zeros close the
    // list, so "a\0b" becomes L"a\0b\0\0".
    std::wstring list = Widen(names);
    list.push_back(L'\0');
    list.push_back(L'\0');
    return list;
}

/// The system's double-zero-terminated list as names separated by one zero byte.
std::string nameListText(const wchar_t* list) {
    std::string out;
    if (list == nullptr) return out;
    // Steps past each name and its terminator; the empty name formed by the final double zero ends
    // the loop, so L"a\0b\0\0" becomes "a\0b".
    for (const wchar_t* name = list; *name != L'\0'; name += std::wcslen(name) + 1) {
        if (!out.empty()) out.push_back('\0');
        out += Narrow(name);
    }
    return out;
}

services::TServiceStatus statusOf(const SERVICE_STATUS_PROCESS& s) {
    // Brace initialisation is positional, so this order must stay in step with the members of
    // services::TServiceStatus.
    return {s.dwServiceType,
            s.dwCurrentState,
            s.dwControlsAccepted,
            s.dwWin32ExitCode,
            s.dwServiceSpecificExitCode,
            s.dwCheckPoint,
            s.dwWaitHint};
}

/// A wide copy of a password, wiped when it goes.
class WideSecret {
public:
    explicit WideSecret(const std::string& secret) : m_text(Widen(secret)) {}
    // Wipes the characters before the string frees its storage; copying is deleted so this is the
    // only wide copy to wipe.
    ~WideSecret() { ::SecureZeroMemory(m_text.data(), m_text.size() * sizeof(wchar_t)); }
    WideSecret(const WideSecret&) = delete;
    WideSecret& operator=(const WideSecret&) = delete;
    const wchar_t* c_str() const { return m_text.c_str(); }

private:
    std::wstring m_text;
};

class Win32ServiceHandle final : public services::IServiceHandle {
public:
    explicit Win32ServiceHandle(UniqueScHandle handle) : m_handle(std::move(handle)) {}

    services::TServiceStatus queryStatus() override {
        SERVICE_STATUS_PROCESS status{};
        DWORD needed = 0;
        if (!::QueryServiceStatusEx(m_handle.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                    sizeof status, &needed))
            throwLastError();
        return statusOf(status);
    }

    void start() override {
        if (!::StartServiceW(m_handle.get(), 0, nullptr)) throwLastError();
    }

    void control(std::uint32_t code) override {
        SERVICE_STATUS status{};
        if (!::ControlService(m_handle.get(), code, &status)) throwLastError();
    }

    services::ServiceConfig queryConfig() override {
        DWORD needed = 0;
        // A size query: with no buffer the call is expected to fail with ERROR_INSUFFICIENT_BUFFER
        // and set `needed`; any other outcome is thrown.
        if (::QueryServiceConfigW(m_handle.get(), nullptr, 0, &needed) ||
            ::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            throwLastError();
        RecordBuffer buffer;
        buffer.resize(needed);
        // The record and the strings it points to share this one block, so every string is
        // narrowed before the buffer goes out of scope.
        auto* config = buffer.as<QUERY_SERVICE_CONFIGW>();
        if (!::QueryServiceConfigW(m_handle.get(), config, buffer.size(), &needed)) throwLastError();
        services::ServiceConfig out;
        out.serviceType = config->dwServiceType;
        out.startType = config->dwStartType;
        out.errorControl = config->dwErrorControl;
        out.binaryPathName = narrowOrEmpty(config->lpBinaryPathName);
        out.loadOrderGroup = narrowOrEmpty(config->lpLoadOrderGroup);
        out.tagId = config->dwTagId;
        // The double-zero list becomes names separated by one zero byte, the same form
        // createService takes.
        out.dependencies = nameListText(config->lpDependencies);
        out.serviceStartName = narrowOrEmpty(config->lpServiceStartName);
        out.displayName = narrowOrEmpty(config->lpDisplayName);
        return out;
    }

    void changeConfig(const services::ServiceConfigChange& change) override {
        // An empty optional is a null pointer: the system leaves that item as it is.
        const auto wide = [](const std::optional<std::string>& v) {
            return v ? std::optional<std::wstring>(Widen(*v)) : std::nullopt;
        };
        const auto ptr = [](const std::optional<std::wstring>& v) { return v ? v->c_str() : nullptr; };
        // The wide strings are named locals because ptr hands out their c_str, which must stay
        // valid through ChangeServiceConfigW.
        const auto binary = wide(change.binaryPathName);
        const auto account = wide(change.serviceStartName);
        const auto display = wide(change.displayName);
        std::optional<WideSecret> password;
        if (change.password) password.emplace(*change.password);
        // The three null arguments leave the load-order group, tag and dependencies as they are.
        if (!::ChangeServiceConfigW(m_handle.get(), change.serviceType, change.startType, change.errorControl,
                                    ptr(binary), nullptr, nullptr, nullptr, ptr(account),
                                    password ? password->c_str() : nullptr, ptr(display)))
            throwLastError();
    }

    void changeDescription(const std::string& description) override {
        std::wstring text = Widen(description);
        // text.data() is never null, so an empty description is passed as an empty string rather
        // than as no change.
        SERVICE_DESCRIPTIONW info{text.data()};
        if (!::ChangeServiceConfig2W(m_handle.get(), SERVICE_CONFIG_DESCRIPTION, &info)) throwLastError();
    }

    std::vector<std::string> enumDependents() override {
        DWORD needed = 0;
        DWORD count = 0;
        // Success with no buffer means there are no dependents; otherwise only ERROR_MORE_DATA,
        // with `needed` set, lets the second call go ahead.
        if (::EnumDependentServicesW(m_handle.get(), SERVICE_STATE_ALL, nullptr, 0, &needed, &count))
            return {};
        if (::GetLastError() != ERROR_MORE_DATA) throwLastError();
        RecordBuffer buffer;
        buffer.resize(needed);
        // The records form an array at the start of the block, and their names point further into
        // it.
        auto* records = buffer.as<ENUM_SERVICE_STATUSW>();
        if (!::EnumDependentServicesW(m_handle.get(), SERVICE_STATE_ALL, records, buffer.size(), &needed,
                                      &count))
            throwLastError();
        std::vector<std::string> names;
        for (DWORD i = 0; i < count; ++i)
            names.push_back(narrowOrEmpty(records[i].lpServiceName));
        return names;
    }

    // Unlike the other calls this reports failure as false and throws nothing.
    bool deleteService() override { return ::DeleteService(m_handle.get()) != FALSE; }

private:
    UniqueScHandle m_handle;
};

} // namespace

// The lock, null when none is held, was taken through `manager` and is released before that handle
// is closed or replaced.
struct TWin32ServiceControl::State {
    UniqueScHandle manager;
    SC_LOCK lock = nullptr;
};

TWin32ServiceControl::TWin32ServiceControl() : m_state(std::make_unique<State>()) {}

TWin32ServiceControl::~TWin32ServiceControl() {
    // Runs before the members are destroyed, so the lock is released while its manager handle is
    // still open.
    if (m_state->lock != nullptr) ::UnlockServiceDatabase(m_state->lock);
}

void TWin32ServiceControl::openManager(const std::string& machineName, std::uint32_t access) {
    const std::wstring machine = Widen(machineName);
    // An empty machine name becomes a null pointer, which opens the manager of the local computer.
    UniqueScHandle manager(
        ::OpenSCManagerW(machine.empty() ? nullptr : machine.c_str(), SERVICES_ACTIVE_DATABASEW, access));
    // The new handle is opened before anything is released, so a failed open leaves the current
    // manager and lock in place.
    if (!manager) throwLastError();
    // A lock belongs to the handle it was taken through.
    if (m_state->lock != nullptr) {
        ::UnlockServiceDatabase(m_state->lock);
        m_state->lock = nullptr;
    }
    // Move assignment closes the previous manager handle.
    m_state->manager = std::move(manager);
}

void TWin32ServiceControl::closeManager() {
    if (m_state->lock != nullptr) {
        ::UnlockServiceDatabase(m_state->lock);
        m_state->lock = nullptr;
    }
    m_state->manager.reset();
}

bool TWin32ServiceControl::isManagerOpen() const {
    return static_cast<bool>(m_state->manager);
}

std::vector<services::ServiceListEntry> TWin32ServiceControl::enumServices() {
    if (!m_state->manager) throw ServiceError(SystemErrorText(ERROR_INVALID_HANDLE), ERROR_INVALID_HANDLE);
    std::vector<services::ServiceListEntry> out;
    RecordBuffer buffer;
    // Zero starts the enumeration at the first service.
    DWORD resume = 0;
    // Each call fills what fits and tells the size of the rest; the resume handle carries on
    // where the previous call stopped.
    for (;;) {
        DWORD needed = 0;
        DWORD count = 0;
        // On the first pass the buffer is empty, so the call reports ERROR_MORE_DATA with count 0
        // and `needed` set; the buffer grows to that size and the next pass, resuming at the same
        // point, fills it.
        const BOOL done = ::EnumServicesStatusExW(m_state->manager.get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32,
                                                  SERVICE_STATE_ALL, buffer.data(), buffer.size(), &needed,
                                                  &count, &resume, nullptr);
        if (!done && ::GetLastError() != ERROR_MORE_DATA) throwLastError();
        // Entries are copied out before any resize, since their names point into this buffer.
        const auto* records = buffer.as<ENUM_SERVICE_STATUS_PROCESSW>();
        for (DWORD i = 0; i < count; ++i)
            out.push_back({narrowOrEmpty(records[i].lpServiceName), narrowOrEmpty(records[i].lpDisplayName),
                           statusOf(records[i].ServiceStatusProcess)});
        if (done) return out;
        // More data but nothing listed and no bigger buffer asked for: the call would repeat.
        if (count == 0 && needed <= buffer.size())
            throw ServiceError(SystemErrorText(ERROR_MORE_DATA), ERROR_MORE_DATA);
        // The buffer only grows, so a later pass never gets less room than an earlier one.
        if (needed > buffer.size()) buffer.resize(needed);
    }
}

std::unique_ptr<services::IServiceHandle> TWin32ServiceControl::openService(const std::string& serviceName,
                                                                            std::uint32_t access) {
    if (!m_state->manager) throw ServiceError(SystemErrorText(ERROR_INVALID_HANDLE), ERROR_INVALID_HANDLE);
    // The temporary from Widen lives until the end of the full expression, so its c_str stays
    // valid during OpenServiceW.
    UniqueScHandle service(::OpenServiceW(m_state->manager.get(), Widen(serviceName).c_str(), access));
    if (!service) throwLastError();
    return std::make_unique<Win32ServiceHandle>(std::move(service));
}

void TWin32ServiceControl::createService(const services::ServiceCreateParams& params) {
    if (!m_state->manager) throw ServiceError(SystemErrorText(ERROR_INVALID_HANDLE), ERROR_INVALID_HANDLE);
    const std::wstring name = Widen(params.serviceName);
    const std::wstring display = Widen(params.displayName);
    const std::wstring binary = Widen(params.binaryPathName);
    const std::wstring group = Widen(params.loadOrderGroup);
    const std::wstring dependencies = nameList(params.dependencies);
    const std::wstring account = Widen(params.serviceStartName);
    // Built even for an empty password, so the wide copy is wiped on every return path, thrown
    // ones included.
    const WideSecret password(params.password);
    // Empty texts are null pointers: no group, no dependencies, LocalSystem without a password.
    UniqueScHandle service(::CreateServiceW(
        m_state->manager.get(), name.c_str(), display.empty() ? nullptr : display.c_str(), SERVICE_ALL_ACCESS,
        params.serviceType, params.startType, params.errorControl, binary.c_str(),
        group.empty() ? nullptr : group.c_str(), nullptr,
        params.dependencies.empty() ? nullptr : dependencies.c_str(),
        account.empty() ? nullptr : account.c_str(), params.password.empty() ? nullptr : password.c_str()));
    // On success the handle is closed when `service` leaves scope; use openService to work with
    // the new service.
    if (!service) throwLastError();
}

void TWin32ServiceControl::lockDatabase() {
    if (!m_state->manager) throw ServiceError(SystemErrorText(ERROR_INVALID_HANDLE), ERROR_INVALID_HANDLE);
    // One lock per object: a second request throws without asking the system.
    if (m_state->lock != nullptr)
        throw ServiceError(SystemErrorText(ERROR_SERVICE_DATABASE_LOCKED), ERROR_SERVICE_DATABASE_LOCKED);
    SC_LOCK lock = ::LockServiceDatabase(m_state->manager.get());
    if (lock == nullptr) throwLastError();
    m_state->lock = lock;
}

void TWin32ServiceControl::unlockDatabase() {
    if (m_state->lock == nullptr)
        throw ServiceError(SystemErrorText(ERROR_INVALID_SERVICE_LOCK), ERROR_INVALID_SERVICE_LOCK);
    // The stored lock is cleared before unlocking, so after a failed unlock the destructor does
    // not try to release it again.
    SC_LOCK lock = std::exchange(m_state->lock, nullptr);
    if (!::UnlockServiceDatabase(lock)) throwLastError();
}

services::ISvcUtilsPtr NewSvcUtils() {
    // The control object is shared with the facade, which keeps it alive for as long as it needs
    // it.
    return services::TSvcUtils::New(std::make_shared<TWin32ServiceControl>());
}

} // namespace qav::platform::win32

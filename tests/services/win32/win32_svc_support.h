#pragma once

// What the tests of the Windows service control manager share: unique service names, the test
// service program beside the test, waiting for a state by polling, and removal of what a test
// registered, whatever ended it.

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/win32/common/win_text.h"
#include "platform/win32/svc/win32_service_control.h"

namespace qav::platform::win32::test {

/// The folder of the running test program, with its trailing backslash.
inline std::string exeFolder() {
    wchar_t path[MAX_PATH * 2] = {};
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    std::wstring text(path, n);
    return Narrow(text.substr(0, text.find_last_of(L"\\/") + 1));
}

/// A service name no other test run uses: the prefix, this process and a counter.
inline std::string uniqueServiceName(const std::string& prefix) {
    static int counter = 0;
    return prefix + "-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

/// The command line of the test service registered as @p name.
inline std::string testServiceCommand(const std::string& name) {
    return "\"" + exeFolder() + "qav-test-service.exe\" " + name;
}

/// Polls the service's state until it is @p state, at most @p polls times 100 ms apart; the
/// last state seen.
inline std::uint32_t waitForState(services::IServiceHandle& service, std::uint32_t state, int polls = 300) {
    std::uint32_t seen = service.queryStatus().dwCurrentState;
    for (int i = 0; seen != state && i < polls; ++i) {
        ::Sleep(100);
        seen = service.queryStatus().dwCurrentState;
    }
    return seen;
}

/// A deleted service leaves the list once its process has ended and its last handle is closed:
/// polls @p listed every 100 ms, at most @p polls times; true when it went.
template <typename Listed> bool leavesTheList(Listed listed, int polls = 300) {
    for (int i = 0; listed(); ++i) {
        if (i == polls) return false;
        ::Sleep(100);
    }
    return true;
}

/// Stops and deletes the named service when it goes, if it still exists.
class ServiceCleanup {
public:
    explicit ServiceCleanup(std::string name) : m_name(std::move(name)) {}
    ~ServiceCleanup() {
        try {
            TWin32ServiceControl control;
            control.openManager("", services::svc::kManagerAllAccess);
            auto service = control.openService(m_name, services::svc::kServiceAllAccess);
            if (service->queryStatus().dwCurrentState != services::svc::kStateStopped) {
                service->control(services::svc::kControlStop);
                waitForState(*service, services::svc::kStateStopped);
            }
            service->deleteService();
        } catch (const std::exception&) {
            // Already gone, or deleted by the test itself.
        }
    }
    ServiceCleanup(const ServiceCleanup&) = delete;
    ServiceCleanup& operator=(const ServiceCleanup&) = delete;

private:
    std::string m_name;
};

} // namespace qav::platform::win32::test

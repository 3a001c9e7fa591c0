// The Windows service control manager, for real: a small test service is created, listed,
// configured, started, stopped and deleted, through the manager and through the facade.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "platform/win32/common/win_error.h"
#include "platform/win32/common/win_handle.h"
#include "services/svc_utils.h"
#include "tests/services/win32/win32_svc_support.h"

namespace qav::platform::win32::test {
namespace {

namespace svc = services::svc;
using services::ServiceError;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Enumerates afresh through the control under test on every call, so each check sees the system's
// current list. Matching is exact std::string equality, so case counts. Returns a copy of the
// entry, or nullopt when no entry has this name.
std::optional<services::ServiceListEntry> listed(TWin32ServiceControl& control, const std::string& name) {
    for (auto& entry : control.enumServices())
        if (entry.serviceName == name) return entry;
    return std::nullopt;
}

/// The description as the system keeps it, read past the manager under test.
std::string descriptionOf(const std::string& name) {
    UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    UniqueScHandle service(::OpenServiceW(manager.get(), Widen(name).c_str(), SERVICE_QUERY_CONFIG));
    // The first QueryServiceConfig2W call has no buffer and only fills needed with the size; the
    // second call reads into a buffer of exactly that size.
    DWORD needed = 0;
    ::QueryServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    // A failed read gives a text that no expected description matches, so the comparison fails
    // with something visible instead of throwing.
    if (!::QueryServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, buffer.data(), needed, &needed))
        return "<unreadable>";
    const auto* info = reinterpret_cast<const SERVICE_DESCRIPTIONW*>(buffer.data());
    // A service without a description has a null lpDescription, which is reported as empty text.
    return info->lpDescription != nullptr ? Narrow(info->lpDescription) : std::string();
}

// ntdll.dll exports wine_get_version only under wine; on Windows the lookup returns null.
bool underWine() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

/// The service's DependOnService value from the registry, as UTF-8 with its zero separators.
std::string storedDependencies(const std::string& name) {
    const std::wstring key = L"SYSTEM\\CurrentControlSet\\Services\\" + Widen(name);
    DWORD bytes = 0;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"DependOnService", RRF_RT_REG_MULTI_SZ, nullptr,
                       nullptr, &bytes) != ERROR_SUCCESS)
        return "<none>";
    // The byte count becomes a count of wide characters. For a base name "ab" the value is a, b,
    // 0, 0, which is 8 bytes and 4 characters.
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"DependOnService", RRF_RT_REG_MULTI_SZ, nullptr,
                       value.data(), &bytes) != ERROR_SUCCESS)
        return "<unreadable>";
    // Trimming to the bytes actually written keeps the separator and the final zeros, so the
    // caller can compare the whole double-zero-terminated form.
    value.resize(bytes / sizeof(wchar_t));
    return Narrow(value);
}

// Each test service runs the helper program under its own name. The non-ASCII display name makes
// the listing check cover text conversion in both directions.
services::ServiceCreateParams testService(const std::string& name) {
    services::ServiceCreateParams p;
    p.serviceName = name;
    p.displayName = "QAV test service " + name + " – thử";
    p.binaryPathName = testServiceCommand(name);
    return p;
}

// ServiceCleanup removes the service even when an assertion ends the test early.
TEST(Win32ServiceControl, CreatesListsConfiguresStartsStopsAndDeletesAService) {
    const std::string name = uniqueServiceName("qav-svc-life");
    ServiceCleanup cleanup(name);
    TWin32ServiceControl control;
    control.openManager("", svc::kManagerAllAccess);
    ASSERT_TRUE(control.isManagerOpen());
    control.createService(testService(name));

    const auto entry = listed(control, name);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->displayName, "QAV test service " + name + " – thử");
    EXPECT_EQ(entry->status.dwCurrentState, svc::kStateStopped);
    // Only the own-process bit is compared, so other bits in the reported type do not fail the
    // check.
    EXPECT_EQ(entry->status.dwServiceType & svc::kServiceWin32OwnProcess, svc::kServiceWin32OwnProcess);

    auto service = control.openService(name, svc::kServiceAllAccess);
    services::ServiceConfig config = service->queryConfig();
    EXPECT_EQ(config.serviceType, svc::kServiceWin32OwnProcess);
    EXPECT_EQ(config.startType, svc::kStartDemand);
    // 1 is SERVICE_ERROR_NORMAL, which a service created without an error-control value has.
    EXPECT_EQ(config.errorControl, 1u);
    EXPECT_EQ(config.binaryPathName, testServiceCommand(name));
    EXPECT_EQ(config.dependencies, "");

    // Each change touches its own item and leaves the others as they were.
    struct Change {
        const char* what;
        std::function<void(services::ServiceConfigChange&)> set;
        std::function<void(services::ServiceConfig&)> expect;
    };
    // The expected config accumulates across the changes. After "start type back" the start type
    // is demand again, while error control stays 0 and the display name keeps its new value.
    const Change changes[] = {
        {"start type", [](auto& c) { c.startType = svc::kStartDisabled; },
         [](auto& e) { e.startType = svc::kStartDisabled; }},
        {"error control", [](auto& c) { c.errorControl = 0; }, [](auto& e) { e.errorControl = 0; }},
        {"display name", [](auto& c) { c.displayName = "Dịch vụ thử"; },
         [](auto& e) { e.displayName = "Dịch vụ thử"; }},
        {"start type back", [](auto& c) { c.startType = svc::kStartDemand; },
         [](auto& e) { e.startType = svc::kStartDemand; }},
    };
    for (const Change& c : changes) {
        services::ServiceConfigChange change;
        c.set(change);
        service->changeConfig(change);
        c.expect(config);
        // The config is read back from the system after every change, not kept from the call.
        const services::ServiceConfig now = service->queryConfig();
        EXPECT_EQ(now.startType, config.startType) << c.what;
        EXPECT_EQ(now.errorControl, config.errorControl) << c.what;
        EXPECT_EQ(now.displayName, config.displayName) << c.what;
        EXPECT_EQ(now.binaryPathName, config.binaryPathName) << c.what;
        EXPECT_EQ(now.serviceStartName, config.serviceStartName) << c.what;
    }
    service->changeDescription("Mô tả của dịch vụ");
    EXPECT_EQ(descriptionOf(name), "Mô tả của dịch vụ");

    // start returns before the service runs; waitForState polls every 100 ms for up to 30 s.
    service->start();
    EXPECT_EQ(waitForState(*service, svc::kStateRunning), svc::kStateRunning);
    // The test service accepts stop only in its running state, so this also shows that the
    // reported status came from the service.
    EXPECT_NE(service->queryStatus().dwControlsAccepted & svc::kAcceptStop, 0u);
    // A second start has to throw ServiceError with the system's code; returning normally records
    // a failure instead.
    try {
        service->start();
        ADD_FAILURE() << "a running service started again";
    } catch (const ServiceError& error) {
        EXPECT_EQ(error.code(), static_cast<std::uint32_t>(ERROR_SERVICE_ALREADY_RUNNING));
    }
    EXPECT_EQ(listed(control, name)->status.dwCurrentState, svc::kStateRunning);
    // The service passes through stop pending first, so the state is polled rather than read once.
    service->control(svc::kControlStop);
    EXPECT_EQ(waitForState(*service, svc::kStateStopped), svc::kStateStopped);

    // reset releases this test's handle; while the handle is held, the deleted service would stay
    // in the list.
    EXPECT_TRUE(service->deleteService());
    service.reset();
    EXPECT_TRUE(leavesTheList([&] { return listed(control, name).has_value(); }));
    control.closeManager();
    EXPECT_FALSE(control.isManagerOpen());
}

TEST(Win32ServiceControl, ListsTheServicesThatDependOnAService) {
    const std::string base = uniqueServiceName("qav-svc-base");
    const std::string dependent = uniqueServiceName("qav-svc-dep");
    ServiceCleanup cleanBase(base);
    ServiceCleanup cleanDependent(dependent);
    TWin32ServiceControl control;
    control.openManager("", svc::kManagerAllAccess);
    control.createService(testService(base));
    auto params = testService(dependent);
    params.dependencies = base;
    control.createService(params);

    // The list as the system stored it, a double-zero-terminated REG_MULTI_SZ.
    EXPECT_EQ(storedDependencies(dependent), base + std::string(2, '\0'));
    // The dependent has no dependents of its own. This holds under wine too, so it is checked
    // before the skip.
    EXPECT_THAT(control.openService(dependent, svc::kEnumerateDependents)->enumDependents(), IsEmpty());
    // The skip comes after the registry check and the empty-dependents check, so those two still
    // run under wine.
    if (underWine()) GTEST_SKIP() << "wine reports neither the dependencies nor the dependents of a service";
    // queryConfig gives the dependencies as plain text, without the zero separators that the
    // registry keeps.
    EXPECT_EQ(control.openService(dependent, svc::kQueryConfig)->queryConfig().dependencies, base);
    EXPECT_THAT(control.openService(base, svc::kEnumerateDependents)->enumDependents(),
                ElementsAre(dependent));
}

TEST(Win32ServiceControl, FailuresCarryTheSystemsCodeAndMessage) {
    const std::string name = uniqueServiceName("qav-svc-fail");
    ServiceCleanup cleanup(name);
    TWin32ServiceControl control;
    control.openManager("", svc::kManagerAllAccess);
    control.createService(testService(name));

    struct Case {
        const char* what;
        std::function<void()> call;
        std::uint32_t code;
    };
    // All cases run in order against one service that is never started, so stopping it fails. The
    // disabled case leaves it disabled, and no later case depends on its start type.
    const Case cases[] = {
        {"open a missing service",
         [&] { control.openService("qav-no-such-service-" + name, svc::kQueryStatus); },
         ERROR_SERVICE_DOES_NOT_EXIST},
        {"create it twice", [&] { control.createService(testService(name)); }, ERROR_SERVICE_EXISTS},
        {"stop it while stopped", [&] { control.openService(name, svc::kStop)->control(svc::kControlStop); },
         ERROR_SERVICE_NOT_ACTIVE},
        {"start it while disabled",
         [&] {
             // One handle serves both the config change and the start, so it is opened with both
             // rights.
             auto service = control.openService(name, svc::kChangeConfig | svc::kStart);
             services::ServiceConfigChange change;
             change.startType = svc::kStartDisabled;
             service->changeConfig(change);
             service->start();
         },
         ERROR_SERVICE_DISABLED},
        {"lock the database twice",
         [&] {
             // The Unlock guard runs when the second lockDatabase throws, so the database is
             // unlocked before the last case, which expects an unlock to fail because nothing is
             // locked.
             control.lockDatabase();
             struct Unlock {
                 TWin32ServiceControl& c;
                 ~Unlock() { c.unlockDatabase(); }
             } unlock{control};
             control.lockDatabase();
         },
         ERROR_SERVICE_DATABASE_LOCKED},
        {"unlock an unlocked database", [&] { control.unlockDatabase(); }, ERROR_INVALID_SERVICE_LOCK},
    };
    // A case that does not throw records a failure, and the loop goes on with the rest.
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ServiceError& error) {
            EXPECT_EQ(error.code(), c.code) << c.what;
            // The message has to be exactly the system's text for the code.
            EXPECT_EQ(std::string(error.what()), SystemErrorText(c.code)) << c.what;
        }
    }

    // A control that never opened a manager throws from enumServices.
    TWin32ServiceControl closed;
    EXPECT_THROW(closed.enumServices(), ServiceError);
}

TEST(Win32ServiceControl, TheFacadeFindsStartsAndStopsAServiceItInstalled) {
    const std::string name = uniqueServiceName("qav-svc-facade");
    ServiceCleanup cleanup(name);
    services::ISvcUtilsPtr manager = NewSvcUtils();
    ASSERT_TRUE(manager->GetActive());
    // The upper-case name shows that the facade's lookups ignore case: they find the service and
    // report its name as registered.
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return static_cast<char>(::toupper(c)); });
    EXPECT_FALSE(manager->ServiceExists(upper));

    // Registered by other means: the snapshot knows it only after a rebuild.
    TWin32ServiceControl other;
    other.openManager("", svc::kManagerAllAccess);
    other.createService(testService(name));
    // The facade works from a snapshot, so a service created through another control stays unknown
    // until RebuildServicesList.
    EXPECT_FALSE(manager->ServiceExists(upper));
    manager->RebuildServicesList();
    ASSERT_TRUE(manager->ServiceExists(upper));

    services::ISvcInfoPtr info = manager->GetServiceByName(upper);
    EXPECT_EQ(info->ServiceName(), name);
    EXPECT_TRUE(info->IsStopped());
    EXPECT_TRUE(info->OwnProcess());
    // The service was created without a start type, so it starts on demand, which the facade
    // reports as ssManual.
    EXPECT_EQ(info->GetStartType(), services::TServiceStartup::ssManual);
    EXPECT_EQ(info->GetBinaryPath(), testServiceCommand(name));
    info->ChangeDescription("Khóa cơ sở dữ liệu dịch vụ quanh thay đổi");
    EXPECT_EQ(descriptionOf(name), "Khóa cơ sở dữ liệu dịch vụ quanh thay đổi");
    info->ChangeServiceStart(services::TServiceStartup::ssAutomatic);
    // The new start type is visible through the same info object without a rebuild.
    EXPECT_EQ(info->GetStartType(), services::TServiceStartup::ssAutomatic);

    info->ServiceStart(true);
    // IsStarted is checked at once, with no polling after ServiceStart(true).
    EXPECT_TRUE(info->IsStarted());
    manager->RebuildServicesList();
    // A rebuild produces fresh info objects; this lookup uses the exact name.
    services::ISvcInfoPtr again = manager->GetServiceByName(name);
    EXPECT_TRUE(again->IsStarted());
    EXPECT_TRUE(again->GetServiceAccept().contains(services::TServiceAccept::saStop));
    again->ServiceStop(true);
    EXPECT_TRUE(again->IsStopped());

    EXPECT_TRUE(manager->UninstallService(name));
    // The snapshot only changes on a rebuild, so every poll rebuilds before it asks.
    EXPECT_TRUE(leavesTheList([&] {
        manager->RebuildServicesList();
        return manager->ServiceExists(name);
    }));
}

} // namespace
} // namespace qav::platform::win32::test

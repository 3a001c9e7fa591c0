/*
 * Tests the service facade created by TSvcUtils::New against FakeServiceControl, so every call to
 * the system is scripted and recorded. computer() builds three services, Spooler running, the
 * PostgreSQL service stopped and Audio paused, and tests replace a service's status deque to
 * script what successive queries return. The checks cover the access used to open the manager,
 * lookups that ignore case, entries that keep their snapshot status until RebuildServicesList,
 * polling during starts and stops, configuration reads and changes, dependents, sorting, exports,
 * and that every opened handle is closed again.
 */
#include <gtest/gtest.h>

#include "services/service_info.h"
#include "services/service_manager.h"
#include "services/svc_utils.h"
#include "tests/services/fake_service_control.h"

namespace qav::services {
namespace {

using test::FakeService;
using test::FakeServiceControl;
using test::statusOf;

constexpr const char* kPg = "postgresql-x64-17";

// Each service built here gets the same demand-start configuration, binary path and account, which
// the CSV export below shows for Spooler too.
FakeService service(const std::string& display, std::deque<TServiceStatus> statuses) {
    FakeService s;
    s.displayName = display;
    s.statuses = std::move(statuses);
    s.config.serviceType = svc::kServiceWin32OwnProcess;
    s.config.startType = svc::kStartDemand;
    s.config.binaryPathName = "pg_ctl.exe runservice";
    s.config.serviceStartName = "LocalSystem";
    return s;
}

// std::map orders keys by byte value, so the snapshot lists Audio, Spooler, then
// postgresql-x64-17, uppercase sorting before lowercase.
std::shared_ptr<FakeServiceControl> computer() {
    auto control = std::make_shared<FakeServiceControl>();
    control->services["Spooler"] = service("Print Spooler", {statusOf(svc::kStateRunning, svc::kAcceptStop)});
    control->services[kPg] = service("PostgreSQL 17", {statusOf(svc::kStateStopped)});
    control->services["Audio"] = service("Windows Audio", {statusOf(svc::kStatePaused)});
    return control;
}

// Returns the ServiceError text, or "(no error)" when f succeeds; any other exception type
// propagates and fails the test.
std::string message(const std::function<void()>& f) {
    try {
        f();
    } catch (const ServiceError& ex) {
        return ex.what();
    }
    return "(no error)";
}

TEST(ServiceManager, NewOpensTheManagerWithLockAccessAndTakesASnapshot) {
    auto control = computer();
    const auto svc = TSvcUtils::New(control);
    ASSERT_EQ(control->managerAccess.size(), 1u);
    // Locking is allowed by default, so New asks for connect, enumerate and lock access, on the
    // local machine given as an empty name.
    EXPECT_EQ(control->managerAccess[0], svc::kManagerConnect | svc::kManagerEnumerate | svc::kManagerLock);
    EXPECT_EQ(control->machineNames[0], "");
    EXPECT_TRUE(svc->GetActive());
    ASSERT_EQ(svc->GetServiceCount(), 3);
    EXPECT_EQ(svc->GetService(0)->ServiceName(), "Audio");
    EXPECT_EQ(svc->GetService(2)->GetIndex(), 2);
    // Index 3 is one past the end of the three services.
    EXPECT_EQ(message([&] { svc->GetService(3); }), "Index out of bounds");

    auto refused = std::make_shared<FakeServiceControl>();
    refused->refuseOpen = true;
    // The control's error text reaches the caller of New unchanged.
    EXPECT_EQ(message([&] { TSvcUtils::New(refused); }), "Access is denied.");
}

TEST(ServiceManager, LookupsIgnoreCase) {
    const auto svc = TSvcUtils::New(computer());
    for (const char* name : {"postgresql-x64-17", "POSTGRESQL-X64-17", "PostgreSQL-x64-17"}) {
        EXPECT_TRUE(svc->ServiceExists(name)) << name;
        EXPECT_EQ(svc->GetServiceByName(name)->ServiceName(), kPg) << name;
    }
    EXPECT_FALSE(svc->ServiceExists("postgresql-x64-16"));
    EXPECT_EQ(message([&] { svc->GetServiceByName("postgresql-x64-16"); }), "Service not found");
}

TEST(ServiceManager, TheListIsASnapshotUntilRebuilt) {
    auto control = computer();
    const auto svc = TSvcUtils::New(control);
    control->services["NewOne"] = service("New", {statusOf(svc::kStateStopped)});
    EXPECT_FALSE(svc->ServiceExists("NewOne"));

    // An entry keeps the state it was listed with; a fresh one after a rebuild has the new state.
    const auto before = svc->GetServiceByName(kPg);
    // Replacing the script changes what the control reports next, but not the status already
    // cached in before.
    control->services[kPg].statuses = {statusOf(svc::kStateRunning, svc::kAcceptStop)};
    EXPECT_TRUE(before->IsStopped());
    svc->RebuildServicesList();
    EXPECT_TRUE(svc->ServiceExists("NewOne"));
    // before still holds the status it was listed with, while a lookup after the rebuild reports
    // running.
    EXPECT_TRUE(before->IsStopped());
    EXPECT_TRUE(svc->GetServiceByName(kPg)->IsStarted());
}

TEST(ServiceManager, StatesFollowTheCachedStatus) {
    struct Case {
        std::uint32_t state;
        TServiceState expected;
        const char* text;
        // Member predicate that must be true for this state.
        bool (ISvcInfo::*test)();
    };
    // Raw states 1 to 7 map in order to the seven TServiceState values; the control has no service
    // named s, so these checks can pass only from the status handed to New.
    const Case cases[] = {
        {1, TServiceState::ssStopped, "Stopped", &ISvcInfo::IsStopped},
        {2, TServiceState::ssStartPending, "Start Pending", &ISvcInfo::IsStartPending},
        {3, TServiceState::ssStopPending, "Stop Pending", &ISvcInfo::IsStopPending},
        {4, TServiceState::ssRunning, "Started", &ISvcInfo::IsStarted},
        {5, TServiceState::ssContinuePending, "Continue Pending", &ISvcInfo::IsContinuePending},
        {6, TServiceState::ssPausePending, "Pause Pending", &ISvcInfo::IsPausePending},
        {7, TServiceState::ssPaused, "Paused", &ISvcInfo::IsPaused},
    };
    auto control = std::make_shared<FakeServiceControl>();
    const auto svc = TSvcUtils::New(control);
    for (const auto& c : cases) {
        const auto info =
            TServiceInfo::New("s", "s", statusOf(c.state), std::static_pointer_cast<TServiceManager>(svc), 0);
        EXPECT_EQ(info->GetState(), c.expected);
        EXPECT_EQ(ServiceStateText(c.expected), c.text);
        EXPECT_TRUE(((*info).*c.test)()) << c.text;
        // IsStopped must be false for every state but 1.
        EXPECT_EQ(info->IsStopped(), c.state == 1);
    }
    // 0 and 8 lie just outside the range and make GetState throw.
    for (std::uint32_t bad : {0u, 8u}) {
        const auto info =
            TServiceInfo::New("s", "s", statusOf(bad), std::static_pointer_cast<TServiceManager>(svc), 0);
        EXPECT_EQ(message([&] { info->GetState(); }), "Service State unknown");
    }
}

TEST(ServiceManager, StartWithoutWaitOnlyRequestsTheStart) {
    auto control = computer();
    // Script: stopped, start pending at checkpoint 1 with a 2000 ms hint, then running.
    control->services[kPg].statuses = {statusOf(1), statusOf(2, 0, 1, 2000), statusOf(4, 1)};
    const auto svc = TSvcUtils::New(control);
    const auto pg = svc->GetServiceByName(kPg);
    pg->ServiceStart(false);
    EXPECT_EQ(control->starts, 1);
    EXPECT_TRUE(control->sleeps.empty());
    // Without waiting there is no sleep and the cached status stays stopped, yet the handle is
    // already closed.
    EXPECT_TRUE(pg->IsStopped()); // nothing was queried
    EXPECT_EQ(control->openHandles, 0);

    control->services[kPg].startError = "The service cannot be started, either because it is disabled.";
    // Even when asked to wait, a failing start passes the scripted message on unchanged and still
    // releases the handle.
    EXPECT_EQ(message([&] { pg->ServiceStart(true); }), control->services[kPg].startError);
    EXPECT_EQ(control->openHandles, 0);
}

TEST(ServiceManager, StartWithWaitPollsWhileTheCheckpointMoves) {
    auto control = computer();
    // Start consumes the stopped entry; polls then see checkpoint 1 with a 1500 ms hint,
    // checkpoint 2 with no hint, then running.
    control->services[kPg].statuses = {statusOf(1), statusOf(2, 0, 1, 1500), statusOf(2, 0, 2, 0),
                                       statusOf(4, svc::kAcceptStop)};
    const auto svc = TSvcUtils::New(control);
    const auto pg = svc->GetServiceByName(kPg);
    pg->ServiceStart(true);
    EXPECT_TRUE(pg->IsStarted());
    // Trace: checkpoint 1 carries hint 1500, giving the first sleep; checkpoint 2 carries hint 0,
    // giving 5000; running ends the wait.
    EXPECT_EQ(control->sleeps, (std::vector<std::uint32_t>{1500, 5000})); // the wait hint, or 5 s
    EXPECT_EQ(control->openHandles, 0);

    // A checkpoint that stands still between two polls ends the wait.
    auto stuck = computer();
    // Both polls report checkpoint 3, and the last entry repeats, so after a single sleep the
    // facade gives up with the timeout message.
    stuck->services[kPg].statuses = {statusOf(1), statusOf(2, 0, 3, 100), statusOf(2, 0, 3, 100)};
    const auto svc2 = TSvcUtils::New(stuck);
    EXPECT_EQ(message([&] { svc2->GetServiceByName(kPg)->ServiceStart(true); }),
              "Service did not react within timeframe given");
    EXPECT_EQ(stuck->sleeps.size(), 1u);
    EXPECT_EQ(stuck->openHandles, 0);
}

TEST(ServiceManager, ControlsNeedTheServiceToAcceptThem) {
    auto control = computer();
    const auto svc = TSvcUtils::New(control);
    const auto pg = svc->GetServiceByName(kPg); // stopped: accepts nothing
    EXPECT_EQ(message([&] { pg->ServiceStop(false); }), "Service cannot be Stopped");
    EXPECT_EQ(message([&] { pg->ServicePause(false); }), "Service cannot be paused");
    EXPECT_EQ(message([&] { pg->ServiceContinue(false); }), "Service cannot be continued");
    // Refused controls never reach the control, so no code is recorded.
    EXPECT_TRUE(control->controls.empty());

    // Spooler script: running and accepting stop, stop pending at checkpoint 1, then stopped.
    control->services["Spooler"].statuses = {statusOf(4, svc::kAcceptStop), statusOf(3, 0, 1, 10),
                                             statusOf(1)};
    const auto spooler = svc->GetServiceByName("Spooler");
    EXPECT_TRUE(spooler->GetServiceAccept().contains(TServiceAccept::saStop));
    EXPECT_FALSE(spooler->GetServiceAccept().contains(TServiceAccept::saPauseContinue));
    // The fake's control() only records the code, so the test drops the running entry itself.
    control->services["Spooler"].statuses.pop_front(); // the stop control moves the script on
    spooler->ServiceStop(true);
    EXPECT_EQ(control->controls, (std::vector<std::uint32_t>{svc::kControlStop}));
    EXPECT_TRUE(spooler->IsStopped());
}

TEST(ServiceManager, SettingsChangeOnlyWhileInactive) {
    auto control = computer();
    const auto svc = TSvcUtils::New(control);
    // Machine name and locking cannot change while the manager is open.
    EXPECT_EQ(message([&] { svc->SetMachineName("other"); }), "Cannot change machine name while active");
    EXPECT_EQ(message([&] { svc->SetAllowLocking(false); }), "Cannot change allow locking while active");

    svc->SetActive(false);
    EXPECT_FALSE(svc->GetActive());
    // Deactivating empties the service list.
    EXPECT_EQ(svc->GetServiceCount(), 0);
    EXPECT_EQ(message([&] { svc->RebuildServicesList(); }), "BuildServicesList only works when active");
    // Setters return the manager so they chain; SetActive(true) reopens on the new machine and,
    // with locking off, without lock access.
    svc->SetMachineName("other")->SetAllowLocking(false)->SetActive(true);
    EXPECT_EQ(control->machineNames.back(), "other");
    EXPECT_EQ(control->managerAccess.back(), svc::kManagerConnect | svc::kManagerEnumerate);
    EXPECT_EQ(svc->GetServiceCount(), 3);
    // With locking disallowed, a description change fails, as it needs the database lock.
    EXPECT_EQ(message([&] { svc->GetServiceByName(kPg)->ChangeDescription("x"); }),
              "Locking of the service manager not allowed!");
}

TEST(ServiceManager, ConfigurationIsReadOnDemandAndChangedItemByItem) {
    auto control = computer();
    control->services["Spooler"].config.startType = svc::kStartAuto;
    control->services["Spooler"].config.serviceType =
        svc::kServiceWin32ShareProcess | svc::kServiceInteractiveProcess;
    control->services["Audio"].config.startType = 1; // system driver start: not one of ours
    const auto svc = TSvcUtils::New(control);

    const auto pg = svc->GetServiceByName(kPg);
    // The first configuration getter, GetStartType here, loads the whole configuration; only after
    // that is the account known.
    EXPECT_EQ(pg->GetUserName(), ""); // not read yet
    // kStartDemand maps to ssManual.
    EXPECT_EQ(pg->GetStartType(), TServiceStartup::ssManual);
    EXPECT_TRUE(pg->OwnProcess());
    EXPECT_FALSE(pg->GetInteractive());
    EXPECT_EQ(pg->GetUserName(), "LocalSystem");
    const auto spooler = svc->GetServiceByName("Spooler");
    EXPECT_EQ(spooler->GetStartType(), TServiceStartup::ssAutomatic);
    EXPECT_FALSE(spooler->OwnProcess());
    EXPECT_TRUE(spooler->GetInteractive());
    // Any configuration read for Audio fails because its start type has no TServiceStartup value.
    EXPECT_EQ(message([&] { svc->GetServiceByName("Audio")->GetBinaryPath(); }),
              "Service Start Type unknown");

    // Spooler's cached status is running, so binary path and type changes are refused.
    EXPECT_EQ(message([&] { spooler->ChangeBinaryPath("x.exe"); }),
              "You must stop the service before changing the binary path.");
    EXPECT_EQ(message([&] { spooler->ChangeServiceType(svc::kServiceWin32OwnProcess); }),
              "You must stop the service before changing the type.");
    // A start-type change sends a single change with the new start type, the current account and
    // no binary path.
    pg->ChangeServiceStart(TServiceStartup::ssDisabled);
    ASSERT_EQ(control->changes.size(), 1u);
    EXPECT_EQ(control->changes[0].startType, svc::kStartDisabled);
    EXPECT_EQ(control->changes[0].serviceStartName, "LocalSystem"); // the current account goes along
    EXPECT_FALSE(control->changes[0].binaryPathName.has_value());

    // The fake saw the lock held during the description change and released after it.
    pg->ChangeDescription("Cơ sở dữ liệu QAV");
    EXPECT_EQ(control->descriptions, (std::vector<std::string>{"Cơ sở dữ liệu QAV"}));
    EXPECT_TRUE(control->lockedDuringDescription);
    EXPECT_FALSE(control->locked);
    EXPECT_EQ(control->openHandles, 0);
}

TEST(ServiceManager, DependentsAreLookedUpOnce) {
    auto control = computer();
    control->services[kPg].dependents = {"Spooler", "AUDIO"};
    const auto svc = TSvcUtils::New(control);
    const auto pg = svc->GetServiceByName(kPg);
    // The second call is answered from the cached list, so only one lookup reaches the handle.
    EXPECT_EQ(pg->DependentCount(), 2);
    EXPECT_EQ(pg->DependentCount(), 2);
    EXPECT_EQ(control->dependentLookups, 1);
    // Dependent names resolve through the case-insensitive list, so AUDIO gives the entry named
    // Audio.
    EXPECT_EQ(pg->Dependents(1)->ServiceName(), "Audio");
    EXPECT_EQ(message([&] { pg->Dependents(2); }), "Index out of bounds");

    control->services["Spooler"].dependents = {"Gone"};
    // A dependent missing from the list makes DependentCount fail instead of skipping it.
    EXPECT_EQ(message([&] { svc->GetServiceByName("Spooler")->DependentCount(); }), "Service not found");
    EXPECT_EQ(control->openHandles, 0);
}

TEST(ServiceManager, SortingAndExports) {
    auto control = computer();
    const auto svc = TSvcUtils::New(control);
    // Sorting by display name gives PostgreSQL 17, Print Spooler, Windows Audio, and indexes are
    // renumbered to the new order.
    svc->SortByDisplayName();
    EXPECT_EQ(svc->GetService(0)->DisplayName(), "PostgreSQL 17");
    EXPECT_EQ(svc->GetService(0)->GetIndex(), 0);
    EXPECT_EQ(svc->GetService(2)->DisplayName(), "Windows Audio");

    // The path changes after the snapshot, and the CSV below shows the new value, so exports read
    // configuration at export time.
    control->services["Audio"].config.binaryPathName = "svchost.exe -k \"audio\" <&>";
    // ServicesToCSV(true) writes a header row, follows the sorted order, separates with
    // semicolons, ends lines with CRLF and leaves quotes and angle brackets as they are.
    EXPECT_EQ(svc->ServicesToCSV(true), "ServiceName;DisplayName;BinaryPath;Status\r\n"
                                        "postgresql-x64-17;PostgreSQL 17;pg_ctl.exe runservice;Stopped\r\n"
                                        "Spooler;Print Spooler;pg_ctl.exe runservice;Started\r\n"
                                        "Audio;Windows Audio;svchost.exe -k \"audio\" <&>;Paused\r\n");
    // Unlike the CSV, the XML export escapes quotes, less-than, ampersand and greater-than inside
    // attribute values.
    const std::string xml = svc->ServicesToXMLData(false);
    EXPECT_NE(xml.find("<FIELD attrname=\"BinaryPath\" fieldtype=\"string\" WIDTH=\"2000\"/>"),
              std::string::npos);
    EXPECT_NE(xml.find("<ROW ServiceName=\"Audio\" DisplayName=\"Windows Audio\" "
                       "BinaryPath=\"svchost.exe -k &quot;audio&quot; &lt;&amp;&gt;\" Status=\"Paused\"/>"),
              std::string::npos);
    // Audio comes before Spooler here, although the display-name sort put it last.
    EXPECT_LT(xml.find("ServiceName=\"Audio\""), xml.find("ServiceName=\"Spooler\"")); // key order
}

TEST(ServiceManager, InstallAndUninstall) {
    auto control = computer();
    const auto svc = TSvcUtils::New(control);
    const auto made = svc->InstallService("qav", "QAV", svc::kServiceWin32OwnProcess, svc::kStartAuto, 1,
                                          "qav.exe", "", 0, "", "", "");
    // Installing reopens the manager with full access.
    EXPECT_EQ(control->managerAccess.back(), svc::kManagerAllAccess);
    EXPECT_EQ(made->ServiceName(), "qav");
    EXPECT_TRUE(svc->ServiceExists("QAV"));
    EXPECT_TRUE(svc->UninstallService("qav"));
    EXPECT_FALSE(control->services.count("qav"));
    // A second uninstall fails because the first one already dropped the service from the facade's
    // list.
    EXPECT_EQ(message([&] { svc->UninstallService("qav"); }), "Service not found");
}

} // namespace
} // namespace qav::services

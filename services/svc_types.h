#pragma once
// Types of the service facade: states, accepted controls, start types, and the status record.

#include <cstdint>
#include <string>

namespace qav::services {

/// State of a service; the ordinals are the service control manager's states 1 to 7 minus one.
enum class TServiceState : std::uint8_t {
    ssStopped,
    ssStartPending,
    ssStopPending,
    ssRunning,
    ssContinuePending,
    ssPausePending,
    ssPaused,
};

/// Controls a service accepts.
enum class TServiceAccept : std::uint8_t {
    saStop,
    saPauseContinue,
    saShutdown,
};

/// A set of TServiceAccept values.
class TServiceAccepts {
public:
    TServiceAccepts() = default;
    TServiceAccepts& include(TServiceAccept a) {
        m_bits = static_cast<std::uint8_t>(m_bits | bit(a));
        return *this;
    }
    bool contains(TServiceAccept a) const { return (m_bits & bit(a)) != 0; }
    bool empty() const { return m_bits == 0; }
    bool operator==(const TServiceAccepts&) const = default;

private:
    static std::uint8_t bit(TServiceAccept a) {
        return static_cast<std::uint8_t>(1u << static_cast<unsigned>(a));
    }
    std::uint8_t m_bits = 0;
};

/// Start type of a service.
enum class TServiceStartup : std::uint8_t {
    ssAutomatic,
    ssManual,
    ssDisabled,
};

/// Display text of a state: "Stopped", "Start Pending", ..., "Started" for ssRunning.
std::string ServiceStateText(TServiceState state);

/// The seven values of a service status as the control manager reports them.
struct TServiceStatus {
    std::uint32_t dwServiceType = 0;
    std::uint32_t dwCurrentState = 0; ///< 1 (stopped) to 7 (paused)
    std::uint32_t dwControlsAccepted = 0;
    std::uint32_t dwWin32ExitCode = 0;
    std::uint32_t dwServiceSpecificExitCode = 0;
    std::uint32_t dwCheckPoint = 0;
    std::uint32_t dwWaitHint = 0;
};

/// The control manager's numbers used by the facade.
namespace svc {
inline constexpr std::uint32_t kStateStopped = 1;
inline constexpr std::uint32_t kStateStartPending = 2;
inline constexpr std::uint32_t kStateStopPending = 3;
inline constexpr std::uint32_t kStateRunning = 4;
inline constexpr std::uint32_t kStateContinuePending = 5;
inline constexpr std::uint32_t kStatePausePending = 6;
inline constexpr std::uint32_t kStatePaused = 7;

inline constexpr std::uint32_t kAcceptStop = 1;
inline constexpr std::uint32_t kAcceptPauseContinue = 2;
inline constexpr std::uint32_t kAcceptShutdown = 4;

inline constexpr std::uint32_t kServiceWin32OwnProcess = 0x10;
inline constexpr std::uint32_t kServiceWin32ShareProcess = 0x20;
inline constexpr std::uint32_t kServiceInteractiveProcess = 0x100;

inline constexpr std::uint32_t kStartAuto = 2;
inline constexpr std::uint32_t kStartDemand = 3;
inline constexpr std::uint32_t kStartDisabled = 4;

// Access rights of the manager.
inline constexpr std::uint32_t kManagerConnect = 1;
inline constexpr std::uint32_t kManagerEnumerate = 4;
inline constexpr std::uint32_t kManagerLock = 8;
inline constexpr std::uint32_t kManagerAllAccess = 0xF003F;

// Access rights of a service.
inline constexpr std::uint32_t kQueryConfig = 1;
inline constexpr std::uint32_t kChangeConfig = 2;
inline constexpr std::uint32_t kQueryStatus = 4;
inline constexpr std::uint32_t kEnumerateDependents = 8;
inline constexpr std::uint32_t kStart = 16;
inline constexpr std::uint32_t kStop = 32;
inline constexpr std::uint32_t kPauseContinue = 64;
inline constexpr std::uint32_t kServiceAllAccess = 983103;

// Controls.
inline constexpr std::uint32_t kControlStop = 1;
inline constexpr std::uint32_t kControlPause = 2;
inline constexpr std::uint32_t kControlContinue = 3;

/// "Leave unchanged" for the numeric items of a configuration change.
inline constexpr std::uint32_t kNoChange = 0xFFFFFFFFu;
} // namespace svc

} // namespace qav::services

/*
 * Maps each service state to its display text; ssRunning is shown as "Started".
 */
#include "services/svc_types.h"

namespace qav::services {

std::string ServiceStateText(TServiceState state) {
    switch (state) {
    case TServiceState::ssStopped:
        return "Stopped";
    case TServiceState::ssStartPending:
        return "Start Pending";
    case TServiceState::ssStopPending:
        return "Stop Pending";
    case TServiceState::ssRunning:
        return "Started";
    case TServiceState::ssContinuePending:
        return "Continue Pending";
    case TServiceState::ssPausePending:
        return "Pause Pending";
    case TServiceState::ssPaused:
        return "Paused";
    }
    // Reached only for a value outside the seven enumerators, which gives an empty string.
    return {};
}

} // namespace qav::services

#include "installer/service_start.h"

#include <algorithm>
#include <string>

#include "installer/log_file.h"

namespace qav::installer {

bool StartServiceAndWait(services::IServiceControl& control, const std::string& machineName,
                         const std::string& serviceName, int maxPolls) {
    namespace svc = services::svc;
    std::uint32_t state = svc::kStateStopped;
    try {
        control.openManager(machineName, svc::kManagerConnect);
        auto service = control.openService(serviceName, svc::kStart | svc::kQueryStatus);
        service->start();
        services::TServiceStatus status = service->queryStatus();
        state = status.dwCurrentState;
        for (int poll = 0; state != svc::kStateRunning && poll < maxPolls; ++poll) {
            const std::uint32_t checkPoint = status.dwCheckPoint;
            control.sleepMs(std::clamp<std::uint32_t>(status.dwWaitHint / 10, 1000, 10000));
            status = service->queryStatus();
            state = status.dwCurrentState;
            if (status.dwCheckPoint < checkPoint) break;
        }
    } catch (const std::exception& error) {
        // A manager or service that cannot be opened, or a start that fails, leaves the last
        // known state: the answer is in the result, the cause in the log.
        WriteLogEntry("Start service " + serviceName + ": " + error.what());
    }
    try {
        control.closeManager();
    } catch (const std::exception& error) {
        WriteLogEntry("Close service manager: " + std::string(error.what()));
    }
    return state == svc::kStateRunning;
}

} // namespace qav::installer

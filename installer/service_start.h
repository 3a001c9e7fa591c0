#pragma once

// Starting a service straight through the service control manager and waiting until it runs.

#include <memory>
#include <string>

#include "services/svc_control.h"

namespace qav::installer {

/// Starts `serviceName` on `machineName` (empty: this computer) through a manager of its own
/// opened on `control`, then polls its status while it is not running and its checkpoint does
/// not go back: the wait hint divided by 10, at least 1 and at most 10 seconds between polls,
/// and at most `maxPolls` polls. True when the service ends up running; never throws.
bool StartServiceAndWait(services::IServiceControl& control, const std::string& machineName,
                         const std::string& serviceName, int maxPolls = 120);

} // namespace qav::installer

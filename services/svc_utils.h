#pragma once
// Entry point of the service facade.

#include <memory>

#include "services/svc_contract.h"
#include "services/svc_control.h"

namespace qav::services {

class TSvcUtils {
public:
    /// Opens the service control manager behind @p control (with lock access) and returns a
    /// facade holding a snapshot of its services. Throws ServiceError when it cannot be opened.
    static ISvcUtilsPtr New(std::shared_ptr<IServiceControl> control);
};

} // namespace qav::services

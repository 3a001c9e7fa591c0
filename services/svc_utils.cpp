/*
 * Builds the service facade by handing the control to TServiceManager::Create and returning its
 * result.
 */
#include "services/svc_utils.h"

#include "services/service_manager.h"

namespace qav::services {

ISvcUtilsPtr TSvcUtils::New(std::shared_ptr<IServiceControl> control) {
    return TServiceManager::Create(std::move(control));
}

} // namespace qav::services

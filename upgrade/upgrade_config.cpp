#include "upgrade/upgrade_config.h"

#include "compare/comparer.h"

namespace qav::upgrade {

TUpgradeConfig TUpgradeConfig::Installer() {
    TUpgradeConfig config;
    config.kinds = compare::InstallerCompareObjects();
    return config;
}

} // namespace qav::upgrade

#include "upgrade/upgrade_config.h"

#include "compare/comparer.h"

namespace qav::upgrade {

TUpgradeConfig TUpgradeConfig::Installer() {
    TUpgradeConfig config;
    config.kinds = compare::InstallerCompareObjects();
    // The installer always brings qav to chuan's structure; it logs what that loses instead.
    config.allowDataLoss = true;
    return config;
}

} // namespace qav::upgrade

#pragma once
// The upgrade as the database tests drive it: through the shared plan and runner, as
// qav-schema upgrade does (without the file), and the second comparison that must find nothing.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "access/connection.h"
#include "script/sql_exec.h"
#include "structure/messages.h"
#include "upgrade/upgrade_plan.h"
#include "upgrade/upgrade_runner.h"

namespace qav::test {

/// What one upgrade did.
struct UpgradeRun {
    bool extracted = false;
    std::string errorText;
    std::vector<std::string> compareMessages;
    std::vector<std::string> warnings; ///< warnings of the script holder
    int statements = 0;                ///< statements of the filtered plan
    std::string script;                ///< the rendered lines, as khac.sql holds them
    std::vector<upgrade::TFailedUnit> failedUnits;
    int executed = 0;
};

/// Reads both databases, compares and filters; with @p run, runs the plan on the target.
/// @p inspect (when set) sees the plan before it runs. @p config: the installer's unless given.
inline UpgradeRun runUpgrade(const std::string& masterInfo, const std::string& targetInfo, bool run = true,
                             const std::function<void(const upgrade::TUpgradePlan&)>& inspect = {},
                             const upgrade::TUpgradeConfig& config = upgrade::TUpgradeConfig::Installer()) {
    UpgradeRun out;
    access::Connection m(masterInfo);
    access::Connection t(targetInfo);
    upgrade::TUpgradePlan plan(config);
    out.extracted = plan.Prepare(m, t);
    out.errorText = plan.ErrorText();
    if (!out.extracted) return out;
    out.compareMessages = plan.CompareMessages();
    for (const auto& msg : plan.SQLExec().MsgMngr().Messages())
        if (msg.MsgType == structure::TMsgType::mt_Wrn) out.warnings.push_back(msg.Msg);
    out.statements = plan.StatementCount();
    out.script = upgrade::JoinScriptLines(plan.ScriptLines());
    if (inspect) inspect(plan);
    if (!run) return out;
    upgrade::TUpgradeRunResult result = upgrade::RunUpgrade(t, plan);
    EXPECT_TRUE(result.started) << result.error;
    out.failedUnits = std::move(result.failedUnits);
    out.executed = result.executed;
    return out;
}

/// A second comparison, unfiltered (so that nothing left out hides a difference): how many
/// statements it holds and its script.
inline std::pair<int, std::string>
leftToDo(const std::string& masterInfo, const std::string& targetInfo,
         const upgrade::TUpgradeConfig& config = upgrade::TUpgradeConfig::Installer()) {
    access::Connection m(masterInfo);
    access::Connection t(targetInfo);
    upgrade::TUpgradePlan plan(config);
    EXPECT_TRUE(plan.Extract(m, t)) << plan.ErrorText();
    plan.Compare();
    return {plan.StatementCount(), upgrade::JoinScriptLines(plan.ScriptLines())};
}

} // namespace qav::test

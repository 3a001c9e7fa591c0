#include "installer/install_database.h"

#include "access/query.h"
#include "installer/install_window.h"
#include "installer/log_file.h"
#include "upgrade/upgrade_runner.h"

namespace qav::installer {

namespace {

/// The connection settings of every component: the local server as the superuser.
access::ConnectSettings connectSettings(const TInstallSettings& settings, const std::string& database) {
    access::ConnectSettings s;
    s.host = settings.dbHost;
    s.port = settings.port;
    s.user = settings.dbUser;
    s.password = settings.superuserPassword.value();
    s.database = database;
    return s;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

/// The first line of a message, for the one-line reason shown to the user.
std::string firstLine(const std::string& text) {
    const auto end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

} // namespace

access::ScriptResult TScriptComponent::Execute() {
    access::ScriptRunner runner(m_connection);
    runner.setAutoCommit(AutoCommit);
    if (OnError)
        runner.setOnError([this](const access::DbError& error, const std::string& statement) {
            access::TErrorAction action = access::TErrorAction::eaException;
            OnError(this, error, statement, action);
            return action;
        });
    if (OnReport) runner.setOnReport(OnReport);
    return runner.execute(joinLines(SQL));
}

TPgInstallDatabase::TPgInstallDatabase(TForm16& form, const TInstallSettings& settings)
    : Cnn(connectSettings(settings, {})), cnnChuan(connectSettings(settings, {})),
      CnnS(connectSettings(settings, "chuan")), CnnD(connectSettings(settings, "qav")),
      sCreateDbQAV("sCreateDbQAV", Cnn), sCreateTableQAV("sCreateTableQAV", Cnn),
      sCreateDbChuan("sCreateDbChuan", cnnChuan), sCreateTableChuan("sCreateTableChuan", cnnChuan),
      sKhac("sKhac", CnnD), m_form(form) {
    using access::DbError;
    using access::TErrorAction;

    // Scripts without a handler of their own report each failing statement and go on.
    auto report = [&form](const DbError& error) { form.ReportScriptError(error); };
    sCreateDbQAV.SQL = {"CREATE DATABASE qav WITH TEMPLATE = template0 ENCODING = 'UTF8';",
                        "ALTER DATABASE qav OWNER TO postgres;"};
    sCreateDbQAV.OnReport = report;
    sCreateTableQAV.OnReport = report;
    sCreateDbChuan.SQL = {"DROP DATABASE IF EXISTS chuan;",
                          "CREATE DATABASE chuan WITH TEMPLATE = template0 ENCODING = 'UTF8';",
                          "ALTER DATABASE chuan OWNER TO postgres;"};
    sCreateDbChuan.OnError = [&form](const void* sender, const DbError& error, const std::string& statement,
                                     TErrorAction& action) {
        form.sCreateDbChuanError(sender, error, statement, action);
    };
    sCreateTableChuan.OnError = [&form](const void* sender, const DbError& error,
                                        const std::string& statement, TErrorAction& action) {
        form.sCreateTableChuanError(sender, error, statement, action);
    };
    sKhac.AutoCommit = true;
    sKhac.OnError = [&form](const void* sender, const DbError& error, const std::string& statement,
                            TErrorAction& action) { form.sKhacError(sender, error, statement, action); };

    // Left-out objects and statements, reading errors and the comparer's messages go to the log.
    Plan.Events.onLog = [](const std::string& text) { WriteLogEntry(text); };
    Plan.Events.onCompareMessage = [&form](const std::string& text) {
        form.DBComparerErrorMessage(&form, text);
    };
    Plan.Events.onPumpMessages = [&form] { form.ProcessMessages(); };
    BackupOptions.owner = settings.dbUser;
}

// The readers, the comparer and the adapters forget what is destroyed before them.
TPgInstallDatabase::~TPgInstallDatabase() = default;

std::optional<std::string> TPgInstallDatabase::ServerDataDirectory() {
    access::Query q(Cnn, "select current_setting('data_directory') as d");
    q.open();
    std::string folder = q.field("d").asString();
    q.close();
    return folder;
}

bool TPgInstallDatabase::ServerAccepting() {
    return Cnn.serverAccepting();
}

int TPgInstallDatabase::CountQavDatabases() {
    access::Query q(Cnn, qDb);
    q.open();
    const int count = q.field("sl").asInt32();
    q.close();
    return count;
}

void TPgInstallDatabase::CreateQavDatabase() {
    // A session left on a database by an earlier run in this window is closed first.
    Cnn.disconnect();
    Cnn.setDatabase({});
    sCreateDbQAV.Execute();
    Cnn.disconnect();
    Cnn.setDatabase("qav");
    Cnn.connect();
}

void TPgInstallDatabase::loadScript(TScriptComponent& component, const std::string& script) {
    component.SQL.assign(1, script);
}

int TPgInstallDatabase::BuildQavTables(const std::string& script) {
    loadScript(sCreateTableQAV, script);
    return sCreateTableQAV.Execute().failed;
}

void TPgInstallDatabase::CreateChuanDatabase() {
    // chuan cannot be dropped while a session of ours is on it: the upgrade's and the builder's
    // from an earlier run in this window.
    CnnS.disconnect();
    cnnChuan.disconnect();
    cnnChuan.setDatabase({});
    sCreateDbChuan.Execute();
    cnnChuan.disconnect();
    cnnChuan.setDatabase("chuan");
    cnnChuan.connect();
}

int TPgInstallDatabase::BuildChuanTables(const std::string& script) {
    loadScript(sCreateTableChuan, script);
    return sCreateTableChuan.Execute().failed;
}

void TPgInstallDatabase::ConnectChuan() {
    CnnS.connect();
}

void TPgInstallDatabase::ReconnectQav() {
    CnnD.disconnect();
    CnnD.connect();
}

TExtractResult TPgInstallDatabase::extractResult(bool ok, const upgrade::TUpgradePlan& plan) {
    TExtractResult result;
    result.ok = ok;
    if (!ok && !plan.ErrorMessages().empty()) result.reason = firstLine(plan.ErrorMessages().front());
    return result;
}

TExtractResult TPgInstallDatabase::ExtractChuan() {
    return extractResult(Plan.ExtractMaster(CnnS), Plan);
}

std::optional<TExtractResult> TPgInstallDatabase::lockQav() {
    try {
        if (m_qavLock.Acquire()) return std::nullopt;
    } catch (const std::exception& e) {
        WriteLogEntry(std::string("cannot take the upgrade lock of qav: ") + e.what());
        return std::nullopt;
    }
    WriteLogEntry(m_qavLock.Refusal());
    TExtractResult busy;
    busy.ok = false;
    busy.reason = "một chương trình khác đang cập nhật database qav" +
                  (m_qavLock.Holders().empty() ? std::string() : " (" + m_qavLock.Holders() + ")") +
                  "; chưa cập nhật gì, hãy chạy lại khi chương trình đó xong";
    return busy;
}

TExtractResult TPgInstallDatabase::ExtractQav() {
    if (auto busy = lockQav()) return *busy;
    return extractResult(Plan.ExtractTarget(CnnD), Plan);
}

std::pair<TExtractResult, TExtractResult> TPgInstallDatabase::ExtractChuanAndQav() {
    // qav's lock first: chuan is not read for a qav that another upgrade is changing.
    if (auto busy = lockQav()) return {TExtractResult{}, *busy};
    const bool ok = Plan.Extract(CnnS, CnnD);
    // The plan reports the master's failure first, as the readings one after the other did.
    TExtractResult chuan = extractResult(ok || !Plan.MasterFailed(), Plan);
    TExtractResult qav = extractResult(ok || Plan.MasterFailed(), Plan);
    return {chuan, qav};
}

void TPgInstallDatabase::CompareDatabases() {
    Plan.Compare();
    // Statements about temporary, debugger and procedural-language objects are left out whole.
    Plan.Filter();
}

std::optional<std::vector<std::string>> TPgInstallDatabase::UpgradeScriptLines() {
    return Plan.ScriptLines();
}

void TPgInstallDatabase::AppendKhac(const std::vector<std::string>& lines) {
    // The statements of an earlier run in this window are not kept: they ran then, and what is
    // left to do is in the new lines.
    sKhac.SQL.clear();
    sKhac.SQL.insert(sKhac.SQL.end(), lines.begin(), lines.end());
}

TUpgradeOutcome TPgInstallDatabase::ExecuteKhac() {
    // The statements themselves, as generated (sKhac keeps their lines as a record): each unit
    // of a drop and its re-create commits or rolls back whole.
    upgrade::TUpgradeRunEvents events;
    // The runner's own log line names the error and the failing statement; the statements
    // rolled back with it follow.
    events.onLog = [](const std::string& text) { WriteLogEntry(text); };
    events.onUnitFailed = [](const upgrade::TFailedUnit& unit) {
        for (const auto& statement : unit.statements)
            WriteLogEntry(statement);
    };
    const upgrade::TUpgradeRunResult run = upgrade::RunUpgrade(CnnD, Plan, events);
    if (!run.started) throw access::DbError(run.error);
    TUpgradeOutcome outcome;
    outcome.failedUnits = static_cast<int>(run.failedUnits.size());
    outcome.connectionLost = run.connectionLost;
    outcome.notRun = run.notRun;
    for (const auto& w : run.warnings)
        outcome.warnings.push_back(
            "Cảnh báo: ràng buộc " + w.constraint + " của bảng " + w.table +
            (w.stayed ? " vẫn là NOT VALID, " : " được thêm NOT VALID, ") +
            (w.violatingRows < 0 ? std::string("có") : std::to_string(w.violatingRows)) +
            " dòng dữ liệu cũ vi phạm.");
    return outcome;
}

int TPgInstallDatabase::StatementsLeft() {
    upgrade::TUpgradePlan check(Plan.Config());
    check.Events.onLog = [](const std::string& text) { WriteLogEntry(text); };
    const bool read = check.Prepare(CnnS, CnnD);
    // The last look at qav of this upgrade.
    m_qavLock.Release();
    if (!read) return -1;
    const int left = check.StatementCount();
    if (left > 0)
        for (const auto& line : check.ScriptLines())
            WriteLogEntry("left to do: " + line);
    return left;
}

} // namespace qav::installer

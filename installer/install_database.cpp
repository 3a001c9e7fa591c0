#include "installer/install_database.h"

#include "access/query.h"
#include "installer/install_window.h"
#include "installer/log_file.h"
#include "script/statement_filter.h"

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

    // Errors of the catalog readers and their connections go to the log; the first one is the
    // reason shown when a reading fails.
    auto collect = [this](const void*, const std::string& text) {
        WriteLogEntry(text);
        m_extractErrors.push_back(text);
    };
    for (auto* structure : {&DBStructureS, &DBStructureD}) {
        structure->SetDatabaseType(structure::TDatabaseType::dbPostgreSQL);
        structure->PGSQLServerOptions()->SetSQLServerVersion(
            structure::TPGSQLServerVersionType::st_PostgreSQL_14x);
    }
    DBDnnS.SetName("DBDnnS");
    DBDnnS.SetDatabase(&CnnS);
    DBDnnS.OnErrorMessage = collect;
    DBCnnD.SetName("DBCnnD");
    DBCnnD.SetDatabase(&CnnD);
    DBCnnD.OnErrorMessage = collect;

    DBExtractS.SetDBCConnection(&DBDnnS);
    DBExtractS.SetDBStructure(&DBStructureS);
    DBExtractS.OnAcceptObj = [&form](const void* sender, const std::string& name, structure::TDbObject kind,
                                     bool& accept) { form.DBExtractSAcceptObj(sender, name, kind, accept); };
    DBExtractD.SetDBCConnection(&DBCnnD);
    DBExtractD.SetDBStructure(&DBStructureD);
    DBExtractD.OnAcceptObj = [&form](const void* sender, const std::string& name, structure::TDbObject kind,
                                     bool& accept) { form.DBExtractDAcceptObj(sender, name, kind, accept); };
    for (auto* extractor : {&DBExtractS, &DBExtractD}) {
        extractor->SetExcludeObjsNames("pg_toast_temp\npg_temp");
        extractor->SetShowFullLog(false);
        extractor->OnErrorMessage = collect;
        extractor->OnPumpMessages = [&form] { form.ProcessMessages(); };
    }

    PGSQLExec1.fEncode = structure::TdbcEncode::encUTF8;
    DBComparer.SetDBStructureMaster(&DBStructureS);
    DBComparer.SetDBStructureTarget(&DBStructureD);
    DBComparer.SetSQLExec(&PGSQLExec1);
    DBComparer.SetCompareObjects(compare::InstallerCompareObjects());
    DBComparer.Encode = structure::TdbcEncode::encUTF8;
    DBComparer.OnErrorMessage = [&form](const void* sender, const std::string& text) {
        form.DBComparerErrorMessage(sender, text);
    };
}

// The readers, the comparer and the adapters forget what is destroyed before them.
TPgInstallDatabase::~TPgInstallDatabase() = default;

int TPgInstallDatabase::CountQavDatabases() {
    access::Query q(Cnn, qDb);
    q.open();
    const int count = q.field("sl").asInt32();
    q.close();
    return count;
}

void TPgInstallDatabase::CreateQavDatabase() {
    Cnn.setDatabase({});
    sCreateDbQAV.Execute();
    Cnn.disconnect();
    Cnn.setDatabase("qav");
    Cnn.connect();
}

void TPgInstallDatabase::loadScript(TScriptComponent& component, const std::string& script) {
    component.SQL.assign(1, script);
}

void TPgInstallDatabase::BuildQavTables(const std::string& script) {
    loadScript(sCreateTableQAV, script);
    sCreateTableQAV.Execute();
}

void TPgInstallDatabase::CreateChuanDatabase() {
    cnnChuan.setDatabase({});
    sCreateDbChuan.Execute();
    cnnChuan.disconnect();
    cnnChuan.setDatabase("chuan");
    cnnChuan.connect();
}

void TPgInstallDatabase::BuildChuanTables(const std::string& script) {
    loadScript(sCreateTableChuan, script);
    sCreateTableChuan.Execute();
}

void TPgInstallDatabase::ConnectChuan() {
    CnnS.connect();
}

void TPgInstallDatabase::ReconnectQav() {
    CnnD.disconnect();
    CnnD.connect();
}

TExtractResult TPgInstallDatabase::extract(structure::TDBStructure& structure,
                                           extract::TPGDBExtract& extractor) {
    m_extractErrors.clear();
    structure.Clear();
    extractor.SetExtractObjects(DBComparer.CompareObjects());
    TExtractResult result;
    result.ok = extractor.ExtractDatabase();
    if (!result.ok && !m_extractErrors.empty()) result.reason = firstLine(m_extractErrors.front());
    return result;
}

TExtractResult TPgInstallDatabase::ExtractChuan() {
    return extract(DBStructureS, DBExtractS);
}

TExtractResult TPgInstallDatabase::ExtractQav() {
    return extract(DBStructureD, DBExtractD);
}

void TPgInstallDatabase::CompareDatabases() {
    DBComparer.CompareDatabases();
}

std::optional<std::vector<std::string>> TPgInstallDatabase::UpgradeScriptLines() {
    structure::TCustomSQLExec* exec = DBComparer.SQLExec();
    if (exec == nullptr) return std::nullopt;
    // Statements about temporary, debugger and procedural-language objects are left out whole.
    script::DisableFilteredStatements(*exec);
    std::vector<std::string> lines;
    exec->GetScript(lines, true);
    return lines;
}

void TPgInstallDatabase::AppendKhac(const std::vector<std::string>& lines) {
    sKhac.SQL.insert(sKhac.SQL.end(), lines.begin(), lines.end());
}

void TPgInstallDatabase::ExecuteKhac() {
    sKhac.Execute();
}

} // namespace qav::installer

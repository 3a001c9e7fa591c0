/*
 * Builds the installer window from its settings and platform interfaces, answers the callbacks of
 * its script runners, archive and catalog readers, and turns the end of the install sequence into
 * a result and a process exit code. runInstaller makes the form, switches the log on with
 * FormCreate, then runs Button1Click. Button1Click binds the interface queue to its thread, runs
 * the sequence and maps each kind of exception to a TInstallEnd. Long work goes through runTask,
 * which logs a task's error before the wait window shows it.
 */
#include "installer/install_window.h"

#include <stdexcept>
#include <utility>

#include "installer/log_file.h"
#include "script/statement_filter.h"
#include "structure/text_trim.h"
#include "wait/interface_queue.h"

namespace qav::installer {

namespace {

/// The script error handlers' common body: message and statement to the log, then go on.
void logStatementError(const access::DbError& error, const std::string& statement,
                       access::TErrorAction& action) {
    // Each failing statement is logged, trimmed, and skipped: eaContinue lets the runner go on
    // with the next statement, so one error does not stop the script.
    WriteLogEntry(error.what());
    WriteLogEntry(structure::trimmedText(statement));
    action = access::TErrorAction::eaContinue;
}

void requireInterfaces(const TInstallerInterfaces& i) {
    // database, runLock, bindDatabaseClient and waitWindows may be empty; every other interface
    // must be set.
    if (i.view == nullptr || i.resources == nullptr || i.commands == nullptr || i.processes == nullptr ||
        i.shell == nullptr || i.version == nullptr || i.cluster == nullptr || !i.serviceControl)
        throw std::invalid_argument("The installer window needs every platform interface");
}

} // namespace

int ExitCodeOf(TInstallEnd end) {
    // Codes are fixed per end and do not follow declaration order: ieWrongServer gives 23 and
    // ieInstallerBusy 24, after ieInitdbFailed's 22.
    switch (end) {
    case TInstallEnd::ieDone:
        return 0;
    case TInstallEnd::ieSystemUnsupported:
        return 10;
    case TInstallEnd::iePayloadCopyMissing:
        return 11;
    case TInstallEnd::ieInitdbMissing:
        return 12;
    case TInstallEnd::ieServiceNotCreated:
        return 13;
    case TInstallEnd::ieTaskFailed:
        return 14;
    case TInstallEnd::ieChuanUnreachable:
        return 15;
    case TInstallEnd::ieStructureReadFailed:
        return 16;
    case TInstallEnd::ieError:
        return 17;
    case TInstallEnd::ieBackupFailed:
        return 18;
    case TInstallEnd::ieUpgradeIncomplete:
        return 19;
    case TInstallEnd::ieFolderRefused:
        return 21;
    case TInstallEnd::ieInitdbFailed:
        return 22;
    case TInstallEnd::iePayloadDamaged:
        return 25;
    case TInstallEnd::ieEntriesIgnored:
        return 26;
    case TInstallEnd::ieWrongServer:
        return 23;
    case TInstallEnd::ieInstallerBusy:
        return 24;
    case TInstallEnd::ieFolderUnusable:
        return 27;
    case TInstallEnd::ieDiskFull:
        return 28;
    case TInstallEnd::ieSchemaBuildFailed:
        return 29;
    case TInstallEnd::ieKeptClusterRefused:
        return 30;
    case TInstallEnd::ieLoginRefused:
        return 31;
    }
    // A value outside the enumeration gets ieError's code.
    return 17;
}

bool IsAcceptedObjectName(const std::string& name) {
    return !script::IsLeftOutObjectName(name);
}

TForm16::TForm16(const TInstallSettings& settings, const TInstallerInterfaces& interfaces)
    : txtPath(settings.installDir), m_settings(settings), m_interfaces(interfaces),
      m_view((requireInterfaces(interfaces), *interfaces.view)),
      m_memo([this](const std::string& line) { m_view.AppendMemoLine(line); },
             [this] { m_view.ProcessMessages(); }) {
    Zip2.OnProcessFileFailure = [this](archive::ZipArchive& sender, const std::string& fileName,
                                       archive::TZFProcessOperation operation, int nativeError,
                                       archive::ZipErrorCode errorCode, const std::string& errorMessage,
                                       archive::TZFAction& action) {
        Zip2ProcessFileFailure(sender, fileName, operation, nativeError, errorCode, errorMessage, action);
    };
    // Without a given database the form makes and owns a TPgInstallDatabase, which is destroyed
    // with the form; a given one is only borrowed.
    if (interfaces.database != nullptr) {
        m_database = interfaces.database;
    } else {
        m_ownDatabase = std::make_unique<TPgInstallDatabase>(*this, m_settings);
        m_database = m_ownDatabase.get();
    }
}

TForm16::~TForm16() = default;

void TForm16::FormCreate() {
    EnableFileLog(LogFileSettingsFor(*m_interfaces.shell));
}

void TForm16::LogLine(const std::string& text) {
    m_memo.LogLine(text);
}

void TForm16::ProcessMessages() {
    // The catalog reading asks for this after each object; on the worker thread the interface
    // is already free, and its messages are not the worker's to process.
    if (wait::TInterfaceQueue::Main().OnInterfaceThread()) m_view.ProcessMessages();
}

void TForm16::sCreateDbChuanError(const void*, const access::DbError& error, const std::string& statement,
                                  access::TErrorAction& action) {
    logStatementError(error, statement, action);
}

void TForm16::sCreateTableChuanError(const void*, const access::DbError& error, const std::string& statement,
                                     access::TErrorAction& action) {
    logStatementError(error, statement, action);
}

void TForm16::sKhacError(const void*, const access::DbError& error, const std::string& statement,
                         access::TErrorAction& action) {
    logStatementError(error, statement, action);
}

void TForm16::Zip2ProcessFileFailure(archive::ZipArchive&, const std::string& fileName,
                                     archive::TZFProcessOperation operation, int, archive::ZipErrorCode,
                                     const std::string& errorMessage, archive::TZFAction& action) {
    WriteLogEntry(errorMessage);
    WriteLogEntry(fileName);
    // Every failure is recorded, including the one that aborts, so the list names each entry that
    // went wrong.
    m_failedEntries.push_back(fileName);
    // A payload entry that fails ends the extraction unless the settings let it be skipped: the
    // payload is installed whole or not at all. A member read into a stream is skipped; its
    // reader says what is missing.
    const bool abort =
        operation == archive::TZFProcessOperation::fpoExtract && !m_settings.ignoreDamagedEntries;
    action = abort ? archive::TZFAction::fxaAbort : archive::TZFAction::fxaIgnore;
}

void TForm16::DBComparerErrorMessage(const void*, const std::string& errText) {
    WriteLogEntry(errText);
}

void TForm16::DBExtractSAcceptObj(const void*, const std::string& objName, structure::TDbObject,
                                  bool& accept) {
    accept = IsAcceptedObjectName(objName);
}

void TForm16::DBExtractDAcceptObj(const void*, const std::string& objName, structure::TDbObject,
                                  bool& accept) {
    accept = IsAcceptedObjectName(objName);
}

// The message is logged on the calling thread and captured by value for the display, which runs on
// the interface thread through the main queue.
void TForm16::ReportScriptError(const access::DbError& error) {
    const std::string message = error.what();
    WriteLogEntry(message);
    wait::TInterfaceQueue::Main().Send([this, message] { m_view.ShowError(message); });
}

void TForm16::runTask(const std::string& text, wait::TTask task) {
    // A factory given in the interfaces wins; otherwise the one installed for the process is used.
    const wait::TWaitWindowFactory factory =
        m_interfaces.waitWindows ? m_interfaces.waitWindows : wait::WaitWindowFactory();
    // The wait window shows a task's error to the user; the log keeps it too.
    wait::TWait(text, 1, factory, wait::TInterfaceQueue::Main()).Start1([task = std::move(task)] {
        try {
            task();
        } catch (const wait::SilentAbort&) {
            throw;
        } catch (const std::exception& error) {
            WriteLogEntry(error.what());
            throw;
        }
    });
}

TInstallEnd TForm16::Button1Click() {
    // Binding first lets OnInterfaceThread and Send, as called by the sequence's tasks, recognise
    // this thread as the interface thread.
    wait::TInterfaceQueue::Main().BindToCurrentThread();
    try {
        return runSequence();
    } catch (const TSequenceEnd& end) {
        return end.end();
    } catch (const wait::SilentAbort&) {
        return TInstallEnd::ieTaskFailed;
    } catch (const std::exception& error) {
        WriteLogEntry(error.what());
        // A refused login gets its own message and end instead of the generic error display.
        if (IsLoginRefused(error)) {
            const std::string text = LoginRefusedText(m_settings.dbUser);
            LogLine(text);
            m_view.ShowMessage(text);
            return TInstallEnd::ieLoginRefused;
        }
        // The detail may be the system's or the server's own text: the user learns in
        // Vietnamese that the run stopped, and where the log is.
        m_view.ShowError("Cài đặt dừng vì lỗi: " + std::string(error.what()) + LogFileHint());
        return TInstallEnd::ieError;
    }
}

bool IsLoginRefused(const std::exception& error) {
    // 28P01 and 28000 are PostgreSQL's invalid-password and invalid-authorization SQLSTATEs.
    if (const auto* db = dynamic_cast<const access::DbError*>(&error))
        if (db->sqlState() == "28P01" || db->sqlState() == "28000") return true;
    // A refused login ends the connection attempt, which carries no SQLSTATE: libpq's text.
    const std::string text = error.what();
    return text.find("password authentication failed") != std::string::npos ||
           text.find("no password supplied") != std::string::npos;
}

std::string LoginRefusedText(const std::string& user) {
    // The text tells the user that a cluster kept from an earlier install may have another
    // password, to set QAV_DB_PASSWORD to it and run again, and that the program does not change
    // the password.
    return "Máy chủ PostgreSQL từ chối đăng nhập của người dùng " + user +
           " (sai mật khẩu). Nếu đây là dữ liệu cũ được giữ lại từ lần cài đặt trước, mật khẩu của nó "
           "có thể khác mật khẩu cài đặt: hãy đặt biến môi trường QAV_DB_PASSWORD bằng mật khẩu cũ "
           "rồi chạy lại. Chương trình không tự đổi mật khẩu.";
}

TInstallEnd runInstaller(const TInstallSettings& settings, const TInstallerInterfaces& interfaces) {
    // FormCreate runs first so the log file is on before the sequence writes to it.
    TForm16 form(settings, interfaces);
    form.FormCreate();
    return form.Button1Click();
}

} // namespace qav::installer

// Guards of the new-cluster step: the install folder judged before anything runs, a data folder
// that an interrupted initdb left half made, and initdb's own failure.

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "installer/folder_safety.h"
#include "installer/folders.h"
#include "installer/install_window.h"
#include "installer/log_file.h"
#include "upgrade/backup.h"

namespace qav::installer {

namespace fs = std::filesystem;

namespace {

/// "yyyymmdd_hhnnss" of the local time now.
std::string timeStamp() {
    return upgrade::localTimeStamp(std::time(nullptr));
}

// The error code swallows failures, so a path that cannot be examined counts as absent instead of
// throwing.
bool pathExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

} // namespace

// Both files must exist for a folder to count as a cluster. A folder with only one of them, as a
// cut-off initdb may leave, does not count.
bool TForm16::holdsCluster(const std::string& dataDir) {
    const fs::path data = Utf8Path(dataDir);
    return pathExists(data / "PG_VERSION") && pathExists(data / "global" / "pg_control");
}

// The data folder is joined by plain concatenation, so installDir must already end with a
// delimiter. The result is empty when there is no cluster or its version matches.
std::optional<TInstallEnd> TForm16::refuseKeptClusterOfAnotherVersion(const std::string& installDir) {
    const std::string dataDir = installDir + m_settings.names.dataFolder;
    if (!holdsCluster(dataDir)) return std::nullopt;
    std::string version;
    {
        // Only the first line is read. A file that cannot be opened leaves version empty, and the
        // message then names the version as unknown.
        std::ifstream in(Utf8Path(dataDir) / "PG_VERSION", std::ios::binary);
        std::getline(in, version);
    }
    // Trailing CR and spaces are cut so that a line read in binary, such as "16\r", compares as
    // "16".
    while (!version.empty() && (version.back() == '\r' || version.back() == ' '))
        version.pop_back();
    if (version == kShippedMajorVersion) return std::nullopt;
    return endWith("Thư mục dữ liệu " + dataDir + " chứa dữ liệu của PostgreSQL " +
                       (version.empty() ? std::string("không rõ phiên bản") : version) +
                       ", bộ cài này dùng PostgreSQL " + kShippedMajorVersion +
                       ". Không thay đổi gì. Hãy chuyển dữ liệu cũ sang phiên bản 17 (pg_upgrade) hoặc "
                       "chọn thư mục cài đặt khác.",
                   TInstallEnd::ieKeptClusterRefused);
}

// The general character and absolute-path check comes first, and the cluster interface's own check
// runs only if that passes. The first refusal found is logged and shown.
std::optional<TInstallEnd> TForm16::refuseInstallFolder(const std::string& installDir) {
    std::string refusal = InstallFolderRefusal(installDir);
    if (refusal.empty()) refusal = m_interfaces.cluster->FolderRefusal(installDir);
    if (refusal.empty()) return std::nullopt;
    WriteLogEntry(refusal);
    m_view.ShowMessage(refusal);
    return TInstallEnd::ieFolderRefused;
}

void TForm16::moveAsideUnfinishedDataFolder(const std::string& dataDir) {
    // Only reached while no service is registered for the cluster, so no server runs on it.
    const fs::path data = Utf8Path(dataDir);
    std::error_code ec;
    // This returns for a missing folder, an empty folder, or any filesystem error while checking.
    if (!fs::is_directory(data, ec) || fs::is_empty(data, ec) || ec) return;
    // A complete cluster is left in place.
    if (pathExists(data / "PG_VERSION") && pathExists(data / "global" / "pg_control")) return;
    // The aside name is the folder plus "_<stamp>". If that is taken, "_2", "_3" and so on are
    // added until a free name turns up.
    std::string aside = dataDir + "_" + timeStamp();
    for (int n = 2; pathExists(Utf8Path(aside)); ++n)
        aside = dataDir + "_" + timeStamp() + "_" + std::to_string(n);
    fs::rename(data, Utf8Path(aside));
    const std::string line =
        "Thư mục dữ liệu " + dataDir + " chưa được khởi tạo xong, đã đổi tên thành " + aside;
    WriteLogEntry(line);
    LogLine(line);
}

std::optional<TInstallEnd> TForm16::runInitdb(const std::string& command) {
    // Every line goes to the memo as before; a copy is kept for the log should initdb fail.
    auto output = std::make_shared<std::vector<std::string>>();
    // code starts at kNoExitCode, so a task that never stores a result reads below as "could not
    // run". Both values are shared by pointer with the lambda handed to runTask.
    auto code = std::make_shared<std::uint32_t>(kNoExitCode);
    runTask("Đang thực khởi tạo PostgreSQL...", [this, command, output, code] {
        const LineCallback memo = m_memo.AsLineCallback();
        std::string collected;
        *code = m_interfaces.commands->RunCommandLine(command, collected, [&](const std::string& line) {
            output->push_back(line);
            memo(line);
        });
    });
    // Exit code zero is the only success.
    if (*code == 0) return std::nullopt;
    const std::string message =
        *code == kNoExitCode
            ? std::string("Không chạy được initdb để khởi tạo PostgreSQL")
            : "Khởi tạo PostgreSQL không thành công (initdb trả về mã lỗi " + std::to_string(*code) + ")";
    WriteLogEntry(message);
    // The captured output follows the failure message in the log, each line prefixed with "initdb:
    // ".
    for (const std::string& line : *output)
        WriteLogEntry("initdb: " + line);
    LogLine(message);
    m_view.ShowMessage(message);
    return TInstallEnd::ieInitdbFailed;
}

} // namespace qav::installer

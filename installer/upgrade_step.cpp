// The schema upgrade step: the statements that turn qav into the structure of chuan, saved to
// khac.sql and run against qav. qav is never dropped; its data stays where it is.

#include "installer/folders.h"
#include "installer/install_window.h"
#include "installer/log_file.h"
#include "installer/upgrade_safety.h"
#include "upgrade/upgrade_plan.h"

namespace qav::installer {

void TForm16::endUpgrade(const std::string& reason, TInstallEnd end) {
    const std::string message = "Loi: " + reason;
    WriteLogEntry(message);
    m_view.ShowMessage(message);
    throw TSequenceEnd(end);
}

void TForm16::CheckChuan() {
    LogLine("Đang check database...");

    // Reading and comparing both catalogs, the data-loss check and the row counts take seconds
    // on a large database: all of it runs behind a wait window so that the window keeps
    // answering.
    try {
        inBackground("Đang kết nối database chuan...", [this] { m_database->ConnectChuan(); });
    } catch (const std::exception& error) {
        endUpgrade(error.what(), TInstallEnd::ieChuanUnreachable);
    }

    // A structure read only in part would turn every object it missed into a drop in qav: the
    // comparison runs on two complete readings or not at all.
    const auto [master, target] = inBackground("Đang đọc cấu trúc database chuan và qav...", [this] {
        m_database->ReconnectQav();
        return m_database->ExtractChuanAndQav();
    });
    if (!master.ok)
        endUpgrade("Không đọc được cấu trúc database chuan" +
                       (master.reason.empty() ? "" : ": " + master.reason),
                   TInstallEnd::ieStructureReadFailed);
    if (!target.ok)
        endUpgrade("Không đọc được cấu trúc database qav" +
                       (target.reason.empty() ? "" : ": " + target.reason),
                   TInstallEnd::ieStructureReadFailed);

    LogLine("Compare..");
    inBackground("Đang so sánh cấu trúc database...", [this] {
        m_database->CompareDatabases();
        return true;
    });
    // The lines are taken once the hazards are known: a type change that cannot run is left out.
    const auto [removed, unconvertible] = inBackground("Đang kiểm tra dữ liệu trước khi cập nhật...", [this] {
        return LogHazardsAndCountRows(*m_database);
    });
    for (const auto& line : removed)
        LogLine(line);
    const auto lines = m_database->UpgradeScriptLines();
    if (!lines) return;
    // No upgrade without a copy of qav to go back to.
    upgrade::BackupResult backup;
    runTask("Đang sao lưu database qav...", [this, &backup] { backup = m_database->BackupQav(); });
    if (!backup.ok) {
        throw TSequenceEnd(endWith(BackupFailedText(backup.reason), TInstallEnd::ieBackupFailed));
    }
    if (!backup.name.empty()) {
        m_backupName = backup.name;
        LogLine(BackupDoneText(backup.name));
        WriteLogEntry(BackupDoneText(backup.name));
        if (!removed.empty()) LogLine(RemovedDataKeptText(backup.name));
    }
    m_database->AppendKhac(*lines);
    saveKhacSql(*lines);
    TUpgradeOutcome outcome;
    runTask("Đang thực hiện update Database...", [this, &outcome] { outcome = m_database->ExecuteKhac(); });
    for (const auto& warning : outcome.warnings) {
        LogLine(warning);
        WriteLogEntry(warning);
    }

    // The proof: a second comparison finds nothing left to do. Otherwise the run does not end
    // as done.
    const int left = inBackground("Đang kiểm tra database sau khi cập nhật...", [this] {
        LogRowCountCheck(*m_database);
        return m_database->StatementsLeft();
    });
    m_failedUnits = outcome.failedUnits;
    m_statementsNotRun = outcome.connectionLost ? outcome.notRun : -1;
    m_statementsLeft = left;
    m_unconvertible = unconvertible;
    if (outcome.failedUnits > 0 || outcome.connectionLost || left != 0 || unconvertible > 0) {
        m_upgradeIncomplete = true;
        std::string text = "Database qav chưa khớp với chuan:";
        if (outcome.connectionLost)
            text += " mất kết nối tới database qav giữa chừng, " + std::to_string(outcome.notRun) +
                    " lệnh chưa được thực hiện (chạy lại chương trình cài đặt để hoàn tất);";
        if (outcome.failedUnits > 0)
            text += " " + std::to_string(outcome.failedUnits) + " nhóm lệnh không thực hiện được;";
        if (unconvertible > 0)
            text +=
                " " + std::to_string(unconvertible) + " cột không đổi được kiểu (không có cách chuyển đổi);";
        text += left < 0 ? " không đọc lại được cấu trúc."
                         : " còn " + std::to_string(left) + " lệnh cần thực hiện.";
        LogLine(text);
        WriteLogEntry(text);
    }
}

void TForm16::saveKhacSql(const std::vector<std::string>& lines) const {
    // A new file renamed over khac.sql: a link planted there is replaced, never written through.
    try {
        upgrade::SaveScriptLines(m_settings.khacSqlPath, lines);
    } catch (const std::exception& error) {
        WriteLogEntry(error.what());
        throw std::runtime_error(
            "Không ghi được file " + m_settings.khacSqlPath +
            " (thư mục đang chạy chương trình có thể không cho phép ghi). Database qav chưa "
            "được cập nhật; bản sao lưu đã tạo vẫn giữ nguyên.");
    }
}

} // namespace qav::installer

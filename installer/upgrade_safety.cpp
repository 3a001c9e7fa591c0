/*
 * Turns the upgrade plan's data hazards into log entries and Vietnamese memo lines, and puts a
 * copy of qav and a row count check around the upgrade. LogHazardsAndCountRows runs before the
 * upgrade and has TPgInstallDatabase store the row counts of the surviving tables.
 * LogRowCountCheck compares them afterwards through CheckRowCounts, which gives nothing when no
 * counts were stored. Every step catches its own exceptions and logs them; BackupQav reports
 * failure only through its result.
 */
#include "installer/upgrade_safety.h"

#include <ctime>

#include "installer/log_file.h"
#include "upgrade/hazards.h"

namespace qav::installer {

namespace {

/// The first line of a message: server messages carry DETAIL and HINT lines after it.
std::string firstLineOf(const std::string& text) {
    // A reason such as "x\nDETAIL: y" gives "x"; a text without a line end comes back whole.
    const auto end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

} // namespace

std::string HazardMemoLine(const upgrade::DataHazard& hazard) {
    const std::string table = hazard.schema + "." + hazard.table;
    const std::string rows = std::to_string(hazard.rows) + " dòng";
    switch (hazard.kind) {
    case upgrade::HazardKind::DropTable:
        return "- Xóa bảng " + table + " (đang có " + rows + " dữ liệu).";
    case upgrade::HazardKind::DropColumn:
        return "- Xóa cột " + hazard.column + " của bảng " + table + " (có dữ liệu ở " + rows + ").";
    case upgrade::HazardKind::TypeChange:
        return "- Đổi kiểu cột " + hazard.column + " của bảng " + table + " từ " + hazard.fromType +
               " sang " + hazard.toType + " (" + rows +
               (hazard.exact ? " sẽ bị thay đổi giá trị)." : " có thể bị thay đổi giá trị).");
    case upgrade::HazardKind::NoConversion:
        return "- Không đổi được kiểu cột " + hazard.column + " của bảng " + table + " từ " +
               hazard.fromType + " sang " + hazard.toType +
               " (không có cách chuyển đổi dữ liệu): cột giữ kiểu cũ.";
    }
    // Reached only for a kind outside the four cases: an empty line.
    return {};
}

std::string RemovedDataKeptText(const std::string& backupName) {
    return "Dữ liệu bị xóa hoặc thay đổi vẫn còn trong bản sao lưu " + backupName + ".";
}

THazardReport LogHazardsAndCountRows(IInstallDatabase& database) {
    THazardReport report;
    std::vector<std::string>& memo = report.memo;
    try {
        for (const auto& hazard : database.DataHazards()) {
            // These hazards get both a memo line and a place in the unconvertible count, which
            // marks the upgrade incomplete.
            if (hazard.kind == upgrade::HazardKind::NoConversion) {
                WriteLogEntry("left out of the upgrade: " + hazard.description);
                ++report.unconvertible;
            } else {
                WriteLogEntry("data loss in the upgrade: " + hazard.description);
            }
            memo.push_back(HazardMemoLine(hazard));
        }
        // The heading is added only above at least one hazard line, so an empty memo means nothing
        // is lost.
        if (!memo.empty())
            memo.insert(memo.begin(),
                        "Cấu trúc mới của chuan xóa hoặc thay đổi dữ liệu sau trong database qav "
                        "(qav được sao lưu trước khi cập nhật):");
    } catch (const std::exception& e) {
        WriteLogEntry(std::string("cannot list the data losses of the upgrade: ") + e.what());
    }
    // A separate try: the counts are still taken when listing the hazards failed.
    try {
        database.CountRowsBeforeUpgrade();
    } catch (const std::exception& e) {
        WriteLogEntry(std::string("cannot count the rows before the upgrade: ") + e.what());
    }
    return report;
}

std::string BackupDoneText(const std::string& name) {
    return "Đã sao lưu database qav vào " + name;
}

std::string BackupFailedText(const std::string& reason) {
    return "Không sao lưu được database qav: " + firstLineOf(reason) + ". Không cập nhật database.";
}

void LogRowCountCheck(IInstallDatabase& database) {
    try {
        for (const auto& line : database.CheckRowCounts())
            WriteLogEntry(line);
    } catch (const std::exception& e) {
        WriteLogEntry(std::string("cannot count the rows after the upgrade: ") + e.what());
    }
}

// ---- the PostgreSQL components ----

std::vector<upgrade::DataHazard> TPgInstallDatabase::DataHazards() {
    std::vector<upgrade::DataHazard> hazards = upgrade::findDataHazards(Plan, CnnD);
    upgrade::leaveOutUnconvertible(Plan, hazards);
    return hazards;
}

void TPgInstallDatabase::CountRowsBeforeUpgrade() {
    // Only the tables that survive the plan are counted, since a dropped table has no count to
    // compare with afterwards.
    m_rowsBefore = upgrade::countRows(CnnD, upgrade::survivingTables(Plan));
}

upgrade::BackupResult TPgInstallDatabase::BackupQav() {
    // With no statements nothing changes qav: the result is ok with an empty name, and no backup
    // message follows.
    if (Plan.StatementCount() == 0) {
        WriteLogEntry("the upgrade script holds no statement: no copy of qav taken");
        upgrade::BackupResult nothing;
        nothing.ok = true;
        return nothing;
    }
    // The copy needs qav without sessions: ours closes first and opens again after.
    CnnD.disconnect();
    upgrade::BackupResult result;
    try {
        Cnn.ensureConnected();
        result = upgrade::copyDatabase(Cnn, "qav", upgrade::backupDatabaseName("qav", std::time(nullptr)),
                                       BackupOptions);
    } catch (const std::exception& e) {
        result.ok = false;
        result.reason = e.what();
    }
    // Reconnects whether or not the copy succeeded, because the exception was caught above.
    CnnD.connect();
    return result;
}

std::vector<std::string> TPgInstallDatabase::CheckRowCounts() {
    // No counts were stored when counting failed or never ran, so there is nothing to check.
    if (m_rowsBefore.empty()) return {};
    // The same tables are counted again, so each after count pairs with its before count.
    return upgrade::compareRowCounts(m_rowsBefore, upgrade::countRows(CnnD, m_rowsBefore)).lines;
}

} // namespace qav::installer

/*
 * Judges an install folder before anything is copied. Free space is measured at the folder or,
 * when it is missing, at its nearest existing parent. The folder is created and proved writable
 * with a probe file. Each failure becomes a Vietnamese message whose cause comes from
 * FolderErrorCause, and FreeSpaceRefusal sets free bytes against a needed size, using
 * MegabytesText for both figures.
 */
#include "installer/install_folder_check.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "installer/folders.h"

namespace qav::installer {

std::optional<std::uint64_t> FreeBytesOf(const std::string& folder) {
    std::error_code ec;
    std::filesystem::path at = Utf8Path(folder);
    // The folder may not exist yet: its disk is the one of its nearest existing parent.
    while (!at.empty() && !std::filesystem::exists(at, ec)) {
        const auto parent = at.parent_path();
        // A root is its own parent, so the climb stops there rather than looping.
        if (parent == at) break;
        at = parent;
    }
    // A relative path with no existing ancestor empties out; the current directory stands in for
    // it.
    const auto space = std::filesystem::space(at.empty() ? std::filesystem::path(".") : at, ec);
    // The error overload reports failure as all-ones fields, so that value is also treated as
    // unknown.
    if (ec || space.available == static_cast<std::uintmax_t>(-1)) return std::nullopt;
    return static_cast<std::uint64_t>(space.available);
}

std::string MegabytesText(std::uint64_t bytes) {
    constexpr std::uint64_t kMegabyte = 1024 * 1024;
    // Rounds up: 1 byte gives "1 MB", 1048577 bytes give "2 MB", 0 gives "0 MB".
    return std::to_string((bytes + kMegabyte - 1) / kMegabyte) + " MB";
}

std::string FolderErrorCause(const std::error_code& error) {
    const std::error_condition condition = error.default_error_condition();
    if (condition == std::errc::permission_denied || condition == std::errc::operation_not_permitted)
        return "không có quyền ghi (hãy chạy chương trình với quyền quản trị, hoặc chọn thư mục khác)";
    if (condition == std::errc::read_only_file_system) return "ổ đĩa chỉ cho phép đọc";
    if (condition == std::errc::no_space_on_device) return "ổ đĩa đã đầy";
    if (condition == std::errc::no_such_file_or_directory || condition == std::errc::no_such_device)
        return "đường dẫn không tồn tại";
    if (condition == std::errc::not_a_directory || condition == std::errc::file_exists)
        return "trên đường dẫn có một tập tin trùng tên với thư mục";
    if (condition == std::errc::filename_too_long) return "đường dẫn quá dài";
    return "lỗi hệ thống (" + error.message() + ")";
}

std::string InstallFolderWriteRefusal(const std::string& folder) {
    std::error_code ec;
    const std::filesystem::path path = Utf8Path(folder);
    if (!std::filesystem::is_directory(path, ec)) {
        ec.clear();
        std::filesystem::create_directories(path, ec);
        // With no error code left but still no folder, the cause is reported as not_a_directory.
        if (ec || !std::filesystem::is_directory(path, ec))
            return "Không tạo được thư mục cài đặt " + folder + ": " +
                   FolderErrorCause(ec ? ec : std::make_error_code(std::errc::not_a_directory)) + ".";
    }
    const std::filesystem::path probe = path / Utf8Path(UniqueFileName(".qav-write-test.tmp"));
    {
        std::FILE* file = nullptr;
#ifdef _WIN32
        file = ::_wfopen(probe.c_str(), L"wbx");
#else
        // The "x" flag fails if the file already exists, so an existing file is never written
        // through.
        file = std::fopen(probe.c_str(), "wbx");
#endif
        if (file == nullptr)
            return "Không ghi được vào thư mục cài đặt " + folder + ": " +
                   FolderErrorCause(std::error_code(errno, std::generic_category())) + ".";
        std::fclose(file);
    }
    // A probe that cannot be removed does not refuse the folder.
    std::filesystem::remove(probe, ec);
    return {};
}

std::string FreeSpaceRefusal(const std::string& what, std::uint64_t needed,
                             std::optional<std::uint64_t> free) {
    // Unknown free space never refuses, and exactly enough room passes.
    if (!free || *free >= needed) return {};
    return "Không đủ chỗ trống trên ổ đĩa của " + what + ": cần khoảng " + MegabytesText(needed) +
           ", còn trống " + MegabytesText(*free) + ". Hãy giải phóng ổ đĩa hoặc chọn thư mục khác.";
}

} // namespace qav::installer

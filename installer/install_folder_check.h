#pragma once

// Whether the install folder can take the installation, judged before anything is copied: the
// folder can be made and written, and its disk and the temporary folder's have room for the
// payload. Each refusal is one Vietnamese message that names the folder and the cause.

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace qav::installer {

/// Room the installation needs on the disk of the install folder beyond its files: a new
/// cluster with qav, chuan and a copy of qav before an upgrade.
inline constexpr std::uint64_t kDatabaseReserveBytes = 256ull * 1024 * 1024;

/// Free space below which a write that failed is taken to have failed for a full disk.
inline constexpr std::uint64_t kFullDiskBytes = 4ull * 1024 * 1024;

/// Free bytes for this process on the disk that holds `folder` (or its nearest existing parent);
/// nothing when it cannot be told.
std::optional<std::uint64_t> FreeBytesOf(const std::string& folder);

/// Bytes as whole megabytes, rounded up ("313 MB").
std::string MegabytesText(std::uint64_t bytes);

/// The cause of a failed folder or file operation, in Vietnamese for the causes a user can act
/// on, with the system's own text otherwise.
std::string FolderErrorCause(const std::error_code& error);

/// Makes `folder` with its missing parents and proves that a file can be written in it (a probe
/// file is made and removed). The refusal message when it cannot, empty when it can.
std::string InstallFolderWriteRefusal(const std::string& folder);

/// The refusal message when a disk has less free space than `needed`; empty when it has room or
/// its free space cannot be told. `what` names the folder for the user ("thư mục cài đặt
/// D:\QAV12\").
std::string FreeSpaceRefusal(const std::string& what, std::uint64_t needed,
                             std::optional<std::uint64_t> free);

} // namespace qav::installer

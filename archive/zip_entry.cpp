/*
 * Derives an entry's kind and permissions from its name, flags, the host code in versionMadeBy's
 * high byte, and externalAttributes, whose high half holds a Unix st_mode for Unix hosts and whose
 * low byte holds DOS attributes.
 */
#include "archive/zip_entry.h"

#include "archive/zip_format.h"

namespace qav::archive {
namespace {

// Type field of a Unix st_mode, with its symlink and directory values.
constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixSymlink = 0120000;
constexpr std::uint32_t kUnixDirectory = 0040000;

} // namespace

bool ZipEntry::isEncrypted() const {
    return (flags & format::kFlagEncrypted) != 0;
}

bool ZipEntry::isDirectory() const {
    if (!name.empty() && name.back() == '/') return true;
    if ((externalAttributes & format::kDosAttrDirectory) != 0) return true;
    return (versionMadeBy >> 8) == format::kHostUnix &&
           ((externalAttributes >> 16) & kUnixTypeMask) == kUnixDirectory;
}

bool ZipEntry::isSymlink() const {
    return (versionMadeBy >> 8) == format::kHostUnix &&
           ((externalAttributes >> 16) & kUnixTypeMask) == kUnixSymlink;
}

std::optional<std::uint32_t> ZipEntry::unixPermissions() const {
    if ((versionMadeBy >> 8) != format::kHostUnix) return std::nullopt;
    const std::uint32_t mode = externalAttributes >> 16;
    // A zero mode means no Unix mode was recorded, so no permissions are reported.
    if (mode == 0) return std::nullopt;
    return mode & 0777u;
}

} // namespace qav::archive

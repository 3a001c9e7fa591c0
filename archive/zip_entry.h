#pragma once
// One entry of a zip archive's central directory.

#include <cstdint>
#include <optional>
#include <string>

namespace qav::archive {

struct ZipEntry {
    std::string name; ///< UTF-8, "/" between segments (a stored "\" is turned into "/")
    std::uint16_t versionMadeBy = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint32_t externalAttributes = 0;
    std::uint32_t localHeaderOffset = 0;

    bool isEncrypted() const;
    bool isDirectory() const;
    /// A symbolic link recorded by a Unix zip tool.
    bool isSymlink() const;
    /// Permission bits (0777) when the entry was made on Unix, nothing otherwise.
    std::optional<std::uint32_t> unixPermissions() const;
    /// The DOS attribute byte (read-only, hidden, system, directory, archive).
    std::uint32_t dosAttributes() const { return externalAttributes & 0xFFu; }
};

} // namespace qav::archive

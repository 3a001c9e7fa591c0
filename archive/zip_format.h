/*
 * Constants shared by the archive reader and writer: record signatures and fixed sizes, flag bits,
 * method, host and attribute codes, and little-endian readers and appenders for 16- and 32-bit
 * fields.
 */
#pragma once
// Record layouts and constants of the zip format (PKWARE APPNOTE), little-endian helpers.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qav::archive::format {

inline constexpr std::uint32_t kLocalHeaderSig = 0x04034b50;
inline constexpr std::uint32_t kCentralHeaderSig = 0x02014b50;
inline constexpr std::uint32_t kEndOfCentralDirSig = 0x06054b50;
inline constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;

// These are the sizes of the fixed parts only; names, extra fields and comments follow them.
inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::size_t kCentralHeaderSize = 46;
inline constexpr std::size_t kEndOfCentralDirSize = 22;
inline constexpr std::size_t kZip64LocatorSize = 20;
// Largest archive comment; it sets how far back from the file end the EOCD search must look.
inline constexpr std::size_t kMaxCommentSize = 0xFFFF;

inline constexpr std::uint16_t kFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
inline constexpr std::uint16_t kFlagUtf8 = 0x0800;

inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflated = 8;
inline constexpr std::uint16_t kMethodAes = 99;

inline constexpr std::uint16_t kExtraUnicodePath = 0x7075;

inline constexpr std::uint8_t kHostDos = 0;
inline constexpr std::uint8_t kHostUnix = 3;

inline constexpr std::uint32_t kDosAttrReadOnly = 0x01;
inline constexpr std::uint32_t kDosAttrHidden = 0x02;
inline constexpr std::uint32_t kDosAttrSystem = 0x04;
inline constexpr std::uint32_t kDosAttrDirectory = 0x10;
inline constexpr std::uint32_t kDosAttrArchive = 0x20;

// Bytes of the encryption header placed before an encrypted entry's data.
inline constexpr std::size_t kCryptHeaderSize = 12;

// Zip fields are little-endian, so bytes 34 12 give 0x1234; p must have 2 (or 4 for get32)
// readable bytes.
inline std::uint16_t get16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
// Each byte is widened before shifting, so p[3] << 24 cannot overflow int.
inline std::uint32_t get32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// put16 and put32 append in the same byte order that get16 and get32 read.
inline void put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

} // namespace qav::archive::format

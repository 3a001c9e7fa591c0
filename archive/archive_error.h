#pragma once
// Errors of the zip archive layer.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace qav::archive {

/// Archive-level failure: the file cannot be opened, its directory is damaged, or an operation
/// was aborted by the failure handler.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Reason of a failed entry, passed to the failure handler as its error code.
enum class ZipErrorCode : std::uint8_t {
    zeUnsafeName,  ///< absolute name or a ".." segment: never written
    zeUnsupported, ///< compression method, strong encryption or link entry we do not handle
    zeBadPassword, ///< password missing or not the one the entry was enciphered with
    zeCorrupt,     ///< local header or compressed data damaged or truncated
    zeCrc,         ///< data read completely but its checksum differs
    zeWrite,       ///< the target file or folder cannot be written
};

/// Text of an error code for messages ("CRC error" and the like).
const char* zipErrorText(ZipErrorCode code);

/// Failure of one entry, turned into a call of the failure handler by the archive component.
class EntryError : public std::runtime_error {
public:
    EntryError(ZipErrorCode code, const std::string& message, int nativeError = 0)
        : std::runtime_error(message), m_code(code), m_nativeError(nativeError) {}
    ZipErrorCode code() const { return m_code; }
    int nativeError() const { return m_nativeError; }

private:
    ZipErrorCode m_code;
    int m_nativeError;
};

} // namespace qav::archive

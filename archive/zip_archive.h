#pragma once
// The archive component of the installer: opens a (password-protected) zip archive on disk,
// extracts entries by mask into a base folder or one entry into a stream, and asks its failure
// handler what to do about each entry that cannot be extracted.

#include <cstdint>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "archive/archive_error.h"
#include "archive/zip_entry.h"

namespace qav::archive {

/// Answer of the failure handler, in this order.
enum class TZFAction : std::uint8_t {
    fxaRetry,  ///< repeat the operation on the entry
    fxaIgnore, ///< skip the entry and go on
    fxaAbort,  ///< end the whole operation (it raises ArchiveError)
};

/// The operation during which an entry failed.
enum class TZFProcessOperation : std::uint8_t {
    fpoExtract,         ///< ExtractFiles into the base folder
    fpoExtractToStream, ///< ExtractToStream
};

/// What happens to a file that already exists in the base folder.
enum class TZFOverwriteMode : std::uint8_t {
    omAlways, ///< replace it
    omNever,  ///< keep it and skip the entry
};

struct TZFOptions {
    TZFOverwriteMode OverwriteMode = TZFOverwriteMode::omAlways;
};

class ZipArchive;

/// Failure handler: sender, file name, operation, native error code (errno or 0), error code,
/// error message, in-out action (fxaAbort when the handler leaves it alone).
using TZFProcessFileFailureEvent = std::function<void(
    ZipArchive& sender, const std::string& fileName, TZFProcessOperation operation, int nativeError,
    ZipErrorCode errorCode, const std::string& errorMessage, TZFAction& action)>;

/// Open modes of OpenArchive (the file is only read in every mode).
inline constexpr int fmOpenRead = 0;
inline constexpr int fmOpenReadWrite = 2;

/// Attribute bits of the search attribute of ExtractFiles (DOS attributes).
inline constexpr int faReadOnly = 0x01;
inline constexpr int faHidden = 0x02;
inline constexpr int faSysFile = 0x04;
inline constexpr int faDirectory = 0x10;
inline constexpr int faArchive = 0x20;
inline constexpr int faAnyFile = 0x28BF;

class ZipArchive {
public:
    ZipArchive() = default;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    std::string FileName; ///< the archive on disk
    std::string BaseDir;  ///< folder that ExtractFiles writes below
    std::string Password; ///< used for enciphered entries; never logged
    TZFOptions Options;
    TZFProcessFileFailureEvent OnProcessFileFailure;

    /// Opens FileName and reads its central directory. Throws ArchiveError when the file is
    /// missing, is no zip archive, or is damaged or truncated.
    void OpenArchive(int mode = fmOpenRead);
    /// Closes the archive; nothing happens when it is not open.
    void CloseArchive();
    bool IsOpen() const { return m_file.is_open(); }
    /// Entries of the open archive in directory order.
    const std::vector<ZipEntry>& Entries() const { return m_entries; }

    /// Extracts every entry whose name matches @p fileMask (masks separated by ";", see
    /// name_mask.h), whose special attributes (hidden, system, folder) are all in
    /// @p searchAttr and that does not match @p exclusionMask, into BaseDir. Entries with an
    /// absolute name or a ".." segment are never written: they go to the failure handler.
    /// Returns the number of entries extracted; throws ArchiveError when the handler aborts.
    int ExtractFiles(const std::string& fileMask, int searchAttr = faAnyFile,
                     const std::string& exclusionMask = {});

    /// Extracts the entry named @p fileName (case-insensitive, "/" or "\\") into @p stream, which
    /// receives the data only when it was read completely and its CRC is right. Returns false
    /// when the handler answered fxaIgnore; throws ArchiveError when there is no such entry or the
    /// handler aborts.
    bool ExtractToStream(const std::string& fileName, std::ostream& stream);

private:
    const ZipEntry* findEntry(const std::string& fileName) const;
    /// Writes one entry below BaseDir; false when an existing file was kept (omNever).
    bool extractToFile(const ZipEntry& entry);
    /// Runs @p op until it succeeds or the handler answers ignore (false) or abort (throws).
    bool withFailureHandler(const ZipEntry& entry, TZFProcessOperation operation,
                            const std::function<void()>& op);
    void requireOpen() const;

    std::ifstream m_file;
    std::uint64_t m_fileSize = 0;
    std::vector<ZipEntry> m_entries;
};

} // namespace qav::archive

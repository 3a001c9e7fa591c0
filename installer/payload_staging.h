#pragma once

// The payload is extracted into a staging folder beside the install folder first; only a
// complete, checked extraction is moved into the install folder, so a damaged payload never
// leaves the installation half replaced.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qav::installer {

/// A move into the install folder failed: part of the payload may be in place already.
class TPayloadMoveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TPayloadStaging {
public:
    /// Creates a new, empty folder beside `installDir` (in its parent, so that moving a file
    /// into the install folder is a rename). Throws std::system_error when it cannot.
    explicit TPayloadStaging(const std::string& installDir);
    /// Removes the staging folder with whatever is still in it.
    ~TPayloadStaging();
    TPayloadStaging(const TPayloadStaging&) = delete;
    TPayloadStaging& operator=(const TPayloadStaging&) = delete;

    /// The staging folder, with a trailing delimiter.
    const std::string& Folder() const { return m_folder; }

    /// Moves every file and folder of the staging folder into the install folder: files replace
    /// the installed ones (an installed file with the same bytes is left untouched), folders
    /// missing there are moved whole, existing folders are merged.
    /// Throws TPayloadMoveError on the first move that fails.
    void MoveIntoPlace();

private:
    std::string m_installDir;
    std::string m_folder;
};

/// The bytes the payload's files take once extracted: the sum of the uncompressed sizes in the
/// central directory of the zip archive `payload`. Throws archive::ArchiveError when it is no
/// readable zip archive.
std::uint64_t PayloadInstalledSize(const std::vector<unsigned char>& payload);

} // namespace qav::installer

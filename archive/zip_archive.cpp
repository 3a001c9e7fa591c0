/*
 * Reads zip archives from disk and extracts their entries, either to files below BaseDir or to a
 * stream. OpenArchive opens the file and loads the entry list with readCentralDirectory; every
 * extraction needs that first, which requireOpen enforces. ExtractFiles filters the list by
 * attributes and masks and runs extractToFile for each entry, while ExtractToStream reads one
 * entry into memory with readEntryData. Both run their work inside withFailureHandler, which turns
 * EntryError and filesystem errors into calls of OnProcessFileFailure, then retries, skips or
 * aborts. Files are written to a hidden temporary beside the target and renamed over it only after
 * all their data was written.
 */
#include "archive/zip_archive.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>

#include "archive/entry_name.h"
#include "archive/name_mask.h"
#include "archive/zip_directory.h"

namespace qav::archive {
namespace fs = std::filesystem;
namespace {

// Deleter of FilePtr, so a file left open by an exception is closed.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Creates @p p for writing; fails when it exists already.
std::FILE* createExclusive(const fs::path& p) {
#ifdef _WIN32
    return _wfopen(p.c_str(), L"wbx");
#else
    return std::fopen(p.c_str(), "wbx");
#endif
}

// Builds the path from UTF-8 bytes, so non-ASCII names are not read in the native narrow encoding.
fs::path pathFromUtf8(const std::string& s) {
    return fs::path(std::u8string(s.begin(), s.end()));
}

std::string utf8Of(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

std::string randomSuffix() {
    // One generator per thread, seeded once, so concurrent callers share no generator state.
    static thread_local std::mt19937_64 gen{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    std::uint64_t v = gen();
    // Twelve hex digits from the low 48 bits of one draw, lowest nibble first.
    for (int i = 0; i < 12; ++i, v >>= 4)
        out += kDigits[v & 0xFu];
    return out;
}

// Builds a zeWrite EntryError whose text holds the path and strerror of err, and keeps err as the
// native code for the handler.
EntryError writeError(const std::string& what, const fs::path& p, int err) {
    return EntryError(ZipErrorCode::zeWrite, what + " " + utf8Of(p) + ": " + std::strerror(err), err);
}

// Local time of a DOS date and time as a file time; nothing when the fields are out of range.
std::optional<fs::file_time_type> fileTimeOfDos(std::uint16_t date, std::uint16_t time) {
    std::tm tm{};
    // DOS dates count years from 1980 in bits 9-15, while tm_year counts from 1900, hence +80.
    tm.tm_year = ((date >> 9) & 0x7F) + 80;
    // Bits 5-8 hold a 1-based month; tm_mon is 0-based.
    tm.tm_mon = ((date >> 5) & 0x0F) - 1;
    tm.tm_mday = date & 0x1F;
    tm.tm_hour = (time >> 11) & 0x1F;
    tm.tm_min = (time >> 5) & 0x3F;
    // DOS time keeps the seconds halved in five bits, so only even seconds come back.
    tm.tm_sec = (time & 0x1F) * 2;
    // -1 lets mktime decide whether daylight saving applies at that local time.
    tm.tm_isdst = -1;
    // Only a zero month or day is rejected here; other out-of-range fields, such as month 13, are
    // normalised by mktime.
    if (tm.tm_mon < 0 || tm.tm_mday == 0) return std::nullopt;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    // from_time_t gives a system_clock point, and from_sys moves it onto file_clock, which may use
    // another epoch.
    return std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(t));
}

// Removes a temporary file unless it was committed.
class TempFile {
public:
    explicit TempFile(fs::path p) : m_path(std::move(p)) {}
    // Removal errors are swallowed, so a destructor running during an exception never throws.
    ~TempFile() {
        if (!m_committed) {
            std::error_code ec;
            fs::remove(m_path, ec);
        }
    }
    // Not copyable, so exactly one owner decides on removal.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const fs::path& path() const { return m_path; }
    void commit() { m_committed = true; }

private:
    fs::path m_path;
    bool m_committed = false;
};

} // namespace

void ZipArchive::OpenArchive(int mode) {
    (void)mode; // the archive is only read, whatever the mode
    // Closing first drops the stream and entries of an archive opened earlier.
    CloseArchive();
    m_file.open(pathFromUtf8(FileName), std::ios::binary);
    // When errno is 0 after a failed open, ENOENT gives the message a reason.
    if (!m_file.is_open())
        throw ArchiveError("Cannot open archive " + FileName + ": " + std::strerror(errno ? errno : ENOENT));
    try {
        m_file.seekg(0, std::ios::end);
        // tellg after seeking to the end gives the file's byte size, which is passed to
        // readCentralDirectory and kept for readEntryData.
        m_fileSize = static_cast<std::uint64_t>(m_file.tellg());
        m_entries = readCentralDirectory(m_file, m_fileSize);
    } catch (const ArchiveError& ex) {
        // Closing on a damaged directory leaves IsOpen false and the entry list empty; the rethrow
        // adds the archive name.
        CloseArchive();
        throw ArchiveError(FileName + ": " + ex.what());
    }
}

void ZipArchive::CloseArchive() {
    if (m_file.is_open()) m_file.close();
    // clear resets the stream's error flags, so a later open starts with a good stream.
    m_file.clear();
    m_entries.clear();
    m_fileSize = 0;
}

void ZipArchive::requireOpen() const {
    if (!m_file.is_open()) throw ArchiveError("The archive is not open");
}

const ZipEntry* ZipArchive::findEntry(const std::string& fileName) const {
    // Only the requested name is normalised. Stored names are compared as they are, byte by byte
    // with ASCII case folded, and the first equal one wins.
    const std::string wanted = normalizeSeparators(fileName);
    for (const auto& e : m_entries) {
        if (e.name.size() != wanted.size()) continue;
        bool same = true;
        for (std::size_t i = 0; same && i < wanted.size(); ++i)
            same = std::tolower(static_cast<unsigned char>(e.name[i])) ==
                   std::tolower(static_cast<unsigned char>(wanted[i]));
        if (same) return &e;
    }
    return nullptr;
}

bool ZipArchive::withFailureHandler(const ZipEntry& entry, TZFProcessOperation operation,
                                    const std::function<void()>& op) {
    // Each pass reruns op from the start, so a retry after a failed write begins with a fresh
    // temporary file.
    for (;;) {
        ZipErrorCode code{};
        int native = 0;
        std::string message;
        try {
            op();
            return true;
        } catch (const EntryError& ex) {
            code = ex.code();
            native = ex.nativeError();
            message = ex.what();
        } catch (const fs::filesystem_error& ex) {
            code = ZipErrorCode::zeWrite;
            native = ex.code().value();
            message = ex.what();
        }
        // Abort is the answer when there is no handler or the handler leaves the action alone.
        TZFAction action = TZFAction::fxaAbort;
        if (OnProcessFileFailure)
            OnProcessFileFailure(*this, entry.name, operation, native, code, message, action);
        switch (action) {
        case TZFAction::fxaRetry:
            continue;
        case TZFAction::fxaIgnore:
            return false;
        case TZFAction::fxaAbort:
            break;
        }
        // Abort turns the entry's error into an ArchiveError that ends ExtractFiles or
        // ExtractToStream; exceptions other than EntryError and filesystem_error bypass the
        // handler.
        throw ArchiveError(message + ": " + entry.name);
    }
}

bool ZipArchive::extractToFile(const ZipEntry& entry) {
    // The name check comes before any path is built, so a name like "../x" never reaches the disk.
    if (!isSafeEntryName(entry.name))
        throw EntryError(ZipErrorCode::zeUnsafeName,
                         "Unsafe entry name (absolute or with \"..\"), not extracted");
    if (entry.isSymlink())
        throw EntryError(ZipErrorCode::zeUnsupported, "Symbolic link entries are not extracted");

    // An empty BaseDir means the current folder.
    const fs::path base = BaseDir.empty() ? fs::path(".") : pathFromUtf8(BaseDir);
    std::string relative = entry.name;
    // Folder entries end with "/", which is cut here so the target has no empty last segment.
    if (!relative.empty() && relative.back() == '/') relative.pop_back();
    const fs::path target = base / pathFromUtf8(relative);
    std::error_code ec;

    if (entry.isDirectory()) {
        // create_directories reports no error when the folder exists, so the is_directory test
        // catches a file of that name, reported with EEXIST.
        fs::create_directories(target, ec);
        if (ec || !fs::is_directory(target))
            throw writeError("Cannot create folder", target, ec ? ec.value() : EEXIST);
        return true;
    }
    const fs::path parent = target.parent_path();
    fs::create_directories(parent, ec);
    if (ec || !fs::is_directory(parent))
        throw writeError("Cannot create folder", parent, ec ? ec.value() : ENOTDIR);
    // symlink_status does not follow a link, so a link at the target counts as existing, and the
    // rename replaces the link itself rather than its destination.
    const auto status = fs::symlink_status(target, ec);
    if (fs::is_directory(status)) throw writeError("A folder is in the way of", target, EISDIR);
    // With omNever an existing file or link is kept, and the entry is reported as not written.
    if (fs::exists(status) && Options.OverwriteMode == TZFOverwriteMode::omNever) return false;

    // Written beside the target and renamed over it once complete and checked, so a failed entry
    // never leaves a partial file nor destroys the previous one.
    TempFile temp(parent / pathFromUtf8("." + target.filename().string() + ".qavzip-" + randomSuffix()));
    FilePtr out(createExclusive(temp.path()));
    if (!out) throw writeError("Cannot create", temp.path(), errno);
    // Each chunk is written as it arrives; a short write throws, and TempFile then removes the
    // partial file.
    readEntryData(m_file, m_fileSize, entry, Password, [&](std::string_view chunk) {
        if (std::fwrite(chunk.data(), 1, chunk.size(), out.get()) != chunk.size())
            throw writeError("Cannot write", target, errno);
    });
    if (std::fflush(out.get()) != 0) throw writeError("Cannot write", target, errno);
    // release hands the FILE to fclose so FilePtr does not close it a second time; errors of the
    // final flush show up here.
    if (std::fclose(out.release()) != 0) throw writeError("Cannot write", target, errno);

    // Permission and time errors are not reported: ec is overwritten, and the error_code form of
    // rename clears it on success, so only the rename decides.
    if (const auto perms = entry.unixPermissions())
        fs::permissions(temp.path(), static_cast<fs::perms>(*perms), ec);
    if (const auto when = fileTimeOfDos(entry.dosDate, entry.dosTime))
        fs::last_write_time(temp.path(), *when, ec);
    fs::rename(temp.path(), target, ec);
    if (ec) throw writeError("Cannot replace", target, ec.value());
    // Committed only after the rename, since the temporary name no longer exists and must not be
    // removed.
    temp.commit();
    return true;
}

int ZipArchive::ExtractFiles(const std::string& fileMask, int searchAttr, const std::string& exclusionMask) {
    requireOpen();
    int extracted = 0;
    // Example: faAnyFile (0x28BF) has the hidden, system and folder bits, so every entry passes;
    // faArchive (0x20) alone skips hidden files, system files and folders.
    const auto allowed = static_cast<std::uint32_t>(searchAttr);
    constexpr std::uint32_t kSpecial = faHidden | faSysFile | faDirectory;
    for (const auto& entry : m_entries) {
        std::uint32_t special = entry.dosAttributes() & kSpecial;
        // Folder entries count as folders even when their DOS attributes lack the bit.
        if (entry.isDirectory()) special |= faDirectory;
        // An entry is kept only if each special bit it has is allowed; ordinary files have none
        // and always pass.
        if ((special & ~allowed) != 0) continue;
        if (!matchesMask(entry.name, fileMask)) continue;
        if (!exclusionMask.empty() && matchesMask(entry.name, exclusionMask)) continue;
        bool written = false;
        // The handler's result is not needed: written stays false both when the handler ignores
        // the entry and when omNever kept a file.
        withFailureHandler(entry, TZFProcessOperation::fpoExtract, [&] { written = extractToFile(entry); });
        // Only entries actually written are counted.
        if (written) ++extracted;
    }
    return extracted;
}

bool ZipArchive::ExtractToStream(const std::string& fileName, std::ostream& stream) {
    requireOpen();
    const ZipEntry* entry = findEntry(fileName);
    // A missing name or a folder is an error at once, without asking the handler.
    if (!entry || entry->isDirectory()) throw ArchiveError("File not found in archive: " + fileName);
    std::string data;
    const bool ok = withFailureHandler(*entry, TZFProcessOperation::fpoExtractToStream, [&] {
        // The buffer is local to each attempt, so data from a failed or retried read never reaches
        // data; data is set only after readEntryData returned.
        std::string buffer;
        readEntryData(m_file, m_fileSize, *entry, Password, [&](std::string_view chunk) { buffer += chunk; });
        data = std::move(buffer);
    });
    if (!ok) return false;
    // The stream gets everything in one write, only after the whole entry was read.
    stream.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!stream) throw ArchiveError("Cannot write entry " + fileName + " to the stream");
    return true;
}

const char* zipErrorText(ZipErrorCode code) {
    switch (code) {
    case ZipErrorCode::zeUnsafeName:
        return "unsafe entry name";
    case ZipErrorCode::zeUnsupported:
        return "not supported";
    case ZipErrorCode::zeBadPassword:
        return "wrong password";
    case ZipErrorCode::zeCorrupt:
        return "damaged data";
    case ZipErrorCode::zeCrc:
        return "CRC error";
    case ZipErrorCode::zeWrite:
        return "write error";
    }
    // Reached only for a value outside the enumeration.
    return "unknown error";
}

} // namespace qav::archive

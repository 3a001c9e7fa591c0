/*
 * Builds an archive in a temporary file beside the target and renames it over the target only when
 * close() succeeds. Every add call goes through addEntry, which deflates the data when that
 * shrinks it, enciphers it when a password is set, writes the local header and payload, and
 * appends the matching central header to m_centralDirectory in memory. close() then writes that
 * directory and the EOCD record. m_offset tracks the bytes written and becomes each entry's local
 * header offset, and m_names both rejects duplicates and gives the entry count.
 */
#include "archive/zip_writer.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <sstream>
#include <vector>

#include "archive/archive_error.h"
#include "archive/entry_name.h"
#include "archive/zip_crypto.h"
#include "archive/zip_format.h"
#include "archive/zlib_deflate.h"
#include "archive/zlib_stream.h"

namespace qav::archive {
namespace fs = std::filesystem;
using namespace format;
namespace {

// Largest value a 32-bit offset or size field holds; anything beyond it would need Zip64.
constexpr std::uint64_t kMaxOffset = 0xFFFFFFFFu;
constexpr std::uint16_t kVersionNeeded = 20;
// The Unix host code in the high byte makes readers take the high half of externalAttributes as a
// Unix mode.
constexpr std::uint16_t kVersionMadeBy = (kHostUnix << 8) | 30;

std::string utf8Of(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

// Used to leave the UTF-8 flag off for names made only of 7-bit bytes.
bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Packs local time into DOS fields: date is (year-1980)<<9 | month<<5 | day, and time is hour<<11
// | minute<<5 | seconds/2. E.g. 14:30:07 gives time (14<<11)|(30<<5)|3 = 29635, so odd seconds
// round down.
void dosDateTime(std::time_t t, std::uint16_t& date, std::uint16_t& time) {
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    // tm_year counts from 1900 and DOS dates cannot go below the format's first year, so earlier
    // times are clamped to its earliest date.
    if (tm.tm_year < 80) {
        date = (1 << 5) | 1; // 1980-01-01
        time = 0;
        return;
    }
    date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

std::time_t timeOf(const fs::path& p) {
    std::error_code ec;
    const auto ft = fs::last_write_time(p, ec);
    // The current time is used when the file's modification time cannot be read.
    if (ec) return std::time(nullptr);
    return std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(ft));
}

std::uint32_t permsOf(const fs::path& p) {
    // Only the rwx bits are kept; setuid, setgid and sticky bits are dropped.
    return static_cast<std::uint32_t>(fs::status(p).permissions()) & 0777u;
}

// The whole file is held in memory, since addEntry needs all of it to compute the CRC and to
// deflate.
std::string readWholeFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw ArchiveError("Cannot read " + utf8Of(p));
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw ArchiveError("Cannot read " + utf8Of(p));
    return std::move(ss).str();
}

} // namespace

ZipWriter::ZipWriter(fs::path path, ZipWriterOptions options)
    : m_path(std::move(path)), m_options(std::move(options)) {
    // A random suffix keeps the temporary name apart from other writers aiming at the same path;
    // trunc empties any leftover file of that name.
    std::random_device rd;
    m_tempPath = m_path;
    m_tempPath += ".tmp-" + std::to_string(rd());
    m_out.open(m_tempPath, std::ios::binary | std::ios::trunc);
    if (!m_out) throw ArchiveError("Cannot create " + utf8Of(m_tempPath));
}

ZipWriter::~ZipWriter() {
    // Without a successful close() the partial temporary file is deleted; removal errors are
    // ignored so the destructor cannot throw.
    if (!m_closed) {
        m_out.close();
        std::error_code ec;
        fs::remove(m_tempPath, ec);
    }
}

// All output passes through here, so m_offset always equals the temporary file's length and serves
// as the next local header offset.
void ZipWriter::write(std::string_view bytes) {
    m_out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!m_out) throw ArchiveError("Cannot write " + utf8Of(m_tempPath));
    m_offset += bytes.size();
}

void ZipWriter::addEntry(const std::string& name, std::string_view data, std::uint32_t externalAttributes,
                         std::time_t modified, bool directory) {
    if (m_closed) throw ArchiveError("The archive is already closed");
    if (m_options.checkNames && !isSafeEntryName(name)) throw ArchiveError("Unsafe entry name: " + name);
    if (name.size() > 0xFFFF) throw ArchiveError("Entry name too long: " + name);
    // insert().second is false for a name already added, so a duplicate is refused before anything
    // is written.
    if (!m_names.insert(name).second) throw ArchiveError("Duplicate entry name: " + name);
    // The EOCD count fields are 16-bit and readers treat 0xFFFF as a Zip64 marker, so the count
    // must stay below it.
    if (m_names.size() >= 0xFFFF) throw ArchiveError("Too many entries (Zip64 is not supported)");
    if (data.size() >= kMaxOffset) throw ArchiveError("Entry too large (Zip64 is not supported): " + name);

    const auto crc = static_cast<std::uint32_t>(crc32Of(data));
    std::uint16_t method = kMethodStored;
    std::string payload;
    // Deflate is kept only when the result is strictly smaller; e.g. 1000 bytes that pack to 1010
    // are stored.
    if (!directory && m_options.level != 0 && !data.empty()) {
        std::string packed = DeflateStream(m_options.level).deflateAll(data);
        if (packed.size() < data.size()) {
            method = kMethodDeflated;
            payload = std::move(packed);
        }
    }
    if (method == kMethodStored) payload.assign(data);

    std::uint16_t flags = isAscii(name) ? 0 : kFlagUtf8;
    // Directories carry no data and are never enciphered, even when a password is set.
    const bool encrypt = !directory && !m_options.password.empty();
    if (encrypt) {
        // Eleven random bytes, then the CRC's high byte that a reader checks the password with.
        std::random_device rd;
        // The trailing byte is what readEntryData compares after deciphering; no data descriptor
        // flag is set, so the CRC's high byte is the value it expects.
        std::string header(kCryptHeaderSize, '\0');
        for (std::size_t i = 0; i + 1 < header.size(); ++i)
            header[i] = static_cast<char>(rd() & 0xFFu);
        header.back() = static_cast<char>(crc >> 24);
        // One key object enciphers the header and then the payload, in the same order the reader
        // deciphers them.
        ZipCryptoKeys keys(m_options.password);
        keys.encrypt(header.data(), header.size());
        keys.encrypt(payload.data(), payload.size());
        // The header goes in front, so packedSize below counts 12 bytes more than the compressed
        // data.
        payload.insert(0, header);
        flags |= kFlagEncrypted;
    }
    const std::uint64_t localSize = kLocalHeaderSize + name.size() + payload.size();
    // The local record must end within the 32-bit range, because its end is where the next offset
    // or the central directory starts.
    if (m_offset + localSize > kMaxOffset) throw ArchiveError("Archive too large (Zip64 is not supported)");

    std::uint16_t date = 0, time = 0;
    dosDateTime(modified, date, time);
    // Taken before writing, so it points at this entry's local header.
    const auto offset = static_cast<std::uint32_t>(m_offset);
    const auto packedSize = static_cast<std::uint32_t>(payload.size());
    const auto plainSize = static_cast<std::uint32_t>(data.size());
    const auto nameLen = static_cast<std::uint16_t>(name.size());

    std::string local;
    put32(local, kLocalHeaderSig);
    put16(local, kVersionNeeded);
    put16(local, flags);
    put16(local, method);
    put16(local, time);
    put16(local, date);
    put32(local, crc);
    put32(local, packedSize);
    put32(local, plainSize);
    put16(local, nameLen);
    // No extra field is written, so the data starts right after the header and the name.
    put16(local, 0);
    local += name;
    write(local);
    write(payload);

    // The central header repeats the local fields and adds version made by, attributes and offset;
    // it stays in memory until close().
    std::string& cd = m_centralDirectory;
    put32(cd, kCentralHeaderSig);
    put16(cd, kVersionMadeBy);
    put16(cd, kVersionNeeded);
    put16(cd, flags);
    put16(cd, method);
    put16(cd, time);
    put16(cd, date);
    put32(cd, crc);
    put32(cd, packedSize);
    put32(cd, plainSize);
    put16(cd, nameLen);
    put16(cd, 0); // extra
    put16(cd, 0); // comment
    put16(cd, 0); // disk
    put16(cd, 0); // internal attributes
    put32(cd, externalAttributes);
    put32(cd, offset);
    cd += name;
}

void ZipWriter::addBuffer(const std::string& name, std::string_view data, std::uint32_t mode,
                          std::time_t modified) {
    // Regular-file type bits join the permission bits in the high half, and the DOS archive bit
    // goes in the low byte; e.g. mode 0644 gives 0x81A40020.
    addEntry(name, data, ((0100000u | (mode & 0777u)) << 16) | kDosAttrArchive, modified, false);
}

void ZipWriter::addDirectory(const std::string& name, std::uint32_t mode, std::time_t modified) {
    std::string dirName = name;
    // The trailing slash is what marks the entry as a folder to readers.
    if (dirName.empty() || dirName.back() != '/') dirName += '/';
    addEntry(dirName, {}, ((0040000u | (mode & 0777u)) << 16) | kDosAttrDirectory, modified, true);
}

void ZipWriter::addFile(const fs::path& source, const std::string& name) {
    const std::string data = readWholeFile(source);
    addBuffer(name, data, permsOf(source), timeOf(source));
}

// All paths are gathered and sorted first so the output order is fixed; path comparison goes
// element by element, so a folder sorts before its contents.
void ZipWriter::addTree(const fs::path& source, const std::string& prefix) {
    if (!fs::is_directory(source)) throw ArchiveError("Not a folder: " + utf8Of(source));
    if (!prefix.empty()) addDirectory(prefix, permsOf(source), timeOf(source));
    std::vector<fs::path> paths;
    for (const auto& item : fs::recursive_directory_iterator(source))
        paths.push_back(item.path());
    std::sort(paths.begin(), paths.end());
    for (const auto& p : paths) {
        // generic_u8string gives / separators on every platform.
        const std::string relative = utf8Of(p.lexically_relative(source).generic_u8string());
        const std::string name = prefix.empty() ? relative : prefix + "/" + relative;
        const auto linkStatus = fs::symlink_status(p);
        const auto status = fs::status(p);
        // status follows links while symlink_status does not, so a link to a folder is neither
        // recorded nor entered, a link to a file is added as a regular file, and other special
        // files are skipped.
        if (fs::is_directory(status) && !fs::is_symlink(linkStatus))
            addDirectory(name, permsOf(p), timeOf(p));
        else if (fs::is_regular_file(status))
            addFile(p, name);
    }
}

// The directory's offset is taken before writing it, then the EOCD follows, the close is checked
// for flush errors, and only then is the file renamed. m_closed is set last, so after a throw the
// destructor still deletes the temporary file.
void ZipWriter::close() {
    if (m_closed) return;
    const std::uint64_t cdOffset = m_offset;
    write(m_centralDirectory);
    if (m_offset > kMaxOffset) throw ArchiveError("Archive too large (Zip64 is not supported)");
    std::string eocd;
    put32(eocd, kEndOfCentralDirSig);
    put16(eocd, 0);
    put16(eocd, 0);
    put16(eocd, static_cast<std::uint16_t>(m_names.size()));
    put16(eocd, static_cast<std::uint16_t>(m_names.size()));
    put32(eocd, static_cast<std::uint32_t>(m_centralDirectory.size()));
    put32(eocd, static_cast<std::uint32_t>(cdOffset));
    // No archive comment is written, so the EOCD ends the file, as the reader's search requires.
    put16(eocd, 0);
    write(eocd);
    m_out.close();
    if (!m_out) throw ArchiveError("Cannot write " + utf8Of(m_tempPath));
    fs::rename(m_tempPath, m_path);
    m_closed = true;
}

} // namespace qav::archive

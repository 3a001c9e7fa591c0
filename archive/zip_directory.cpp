/*
 * Reads an archive from a seekable stream in two stages. readCentralDirectory finds the
 * end-of-central-directory record by scanning the file tail backwards, checks it, and parses every
 * central header into a ZipEntry whose name is decoded to UTF-8. readEntryData takes one of those
 * entries, checks its local header, verifies the password against the encryption header when
 * needed, and streams the payload through readPayload. readPayload deciphers, inflates and hands
 * on the plain bytes while counting them and building their CRC. The stream position is shared by
 * all of these, so every read sequence starts with its own seek.
 */
#include "archive/zip_directory.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "archive/archive_error.h"
#include "archive/entry_name.h"
#include "archive/zip_crypto.h"
#include "archive/zip_format.h"
#include "archive/zlib_stream.h"

namespace qav::archive {
namespace {

using namespace format;

// Compressed bytes read per pass in readPayload, which bounds memory for large entries; e.g. a 600
// KiB entry is read as 256, 256 and 88 KiB.
constexpr std::size_t kReadChunk = 256 * 1024;

// Gives unsigned bytes so get16/get32 build values without sign extension; pos is not
// range-checked, so callers must keep pos plus the field size within s.
const unsigned char* bytes(const std::string& s, std::size_t pos = 0) {
    return reinterpret_cast<const unsigned char*>(s.data()) + pos;
}

// Reads exactly n bytes at absolute offset pos. clear() first resets eof/fail left by an earlier
// short read, which would otherwise make seekg and read do nothing. Returns false on a short read;
// buf still has size n then, with only the first gcount bytes filled.
bool readAt(std::istream& in, std::uint64_t pos, std::string& buf, std::size_t n) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(pos));
    buf.resize(n);
    in.read(buf.data(), static_cast<std::streamsize>(n));
    return in.gcount() == static_cast<std::streamsize>(n);
}

// The name of a central header: UTF-8 when flagged, else the Info-ZIP Unicode path field when it
// belongs to this name, else code page 437.
std::string entryName(std::string_view raw, std::uint16_t flags, std::string_view extra) {
    if ((flags & kFlagUtf8) != 0) return normalizeSeparators(raw);
    std::size_t pos = 0;
    // The extra field is a run of records made of id (2 bytes), len (2 bytes) and len data bytes;
    // a trailing fragment under 4 bytes ends the walk.
    while (pos + 4 <= extra.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(extra.data()) + pos;
        const std::uint16_t id = get16(p);
        const std::uint16_t len = get16(p + 2);
        // A record claiming more bytes than remain stops the search, so the name falls back to
        // code page 437 instead of being read past the field.
        if (pos + 4 + len > extra.size()) break;
        // Unicode path data: a version byte that must be 1, then the CRC-32 of the raw name, then
        // the UTF-8 name. A CRC mismatch means the field was written for another name and is
        // ignored. E.g. len 12 yields a 7-byte name starting at pos+9.
        if (id == kExtraUnicodePath && len >= 5 && p[4] == 1 && get32(p + 5) == crc32Of(raw))
            return normalizeSeparators(extra.substr(pos + 9, len - 5u));
        pos += 4u + len;
    }
    return normalizeSeparators(cp437ToUtf8(raw));
}

// Returns the absolute offset of the EOCD record. The record is 22 fixed bytes followed by a
// comment of at most kMaxCommentSize bytes, so only that many bytes at the end of the file (or the
// whole file, if shorter) need searching.
std::uint64_t findEndOfCentralDir(std::istream& in, std::uint64_t fileSize) {
    if (fileSize < kEndOfCentralDirSize) throw ArchiveError("Not a zip archive (file too short)");
    const std::uint64_t span = std::min<std::uint64_t>(fileSize, kEndOfCentralDirSize + kMaxCommentSize);
    std::string tail;
    if (!readAt(in, fileSize - span, tail, static_cast<std::size_t>(span)))
        throw ArchiveError("Cannot read the archive");
    // Scan backwards; the record must end exactly where its comment ends.
    for (std::size_t i = tail.size() - kEndOfCentralDirSize + 1; i-- > 0;) {
        // Signature bytes can also occur inside a comment or in data. Requiring the declared
        // comment length to reach exactly to the file end rejects such matches; e.g. with a
        // 1000-byte tail, a record at i=968 must declare a 10-byte comment.
        if (get32(bytes(tail, i)) != kEndOfCentralDirSig) continue;
        const std::uint16_t commentLen = get16(bytes(tail, i + 20));
        if (i + kEndOfCentralDirSize + commentLen == tail.size()) return fileSize - span + i;
    }
    throw ArchiveError("Not a zip archive or the archive is truncated (end of central directory not found)");
}

} // namespace

// Decodes the EOCD fields at fixed offsets, refuses Zip64 and multi-disk layouts, loads the whole
// central directory with one read, then parses entriesTotal headers back to back. Any
// inconsistency throws ArchiveError instead of returning a partial list.
std::vector<ZipEntry> readCentralDirectory(std::istream& in, std::uint64_t fileSize) {
    const std::uint64_t eocdPos = findEndOfCentralDir(in, fileSize);
    std::string eocd;
    if (!readAt(in, eocdPos, eocd, kEndOfCentralDirSize)) throw ArchiveError("Cannot read the archive");
    const std::uint16_t disk = get16(bytes(eocd, 4));
    const std::uint16_t cdDisk = get16(bytes(eocd, 6));
    const std::uint16_t entriesHere = get16(bytes(eocd, 8));
    const std::uint16_t entriesTotal = get16(bytes(eocd, 10));
    const std::uint32_t cdSize = get32(bytes(eocd, 12));
    const std::uint32_t cdOffset = get32(bytes(eocd, 16));

    std::string locator;
    // A Zip64 locator sits directly before the EOCD; its signature means the real counts and
    // offsets live in Zip64 records, which this reader does not parse.
    if (eocdPos >= kZip64LocatorSize && readAt(in, eocdPos - kZip64LocatorSize, locator, kZip64LocatorSize) &&
        get32(bytes(locator)) == kZip64LocatorSig)
        throw ArchiveError("Zip64 archives are not supported");
    // Fields saturated at their maximum mark values that were moved into Zip64 records, so they
    // are refused even when no locator is present.
    if (entriesTotal == 0xFFFF || cdSize == 0xFFFFFFFFu || cdOffset == 0xFFFFFFFFu)
        throw ArchiveError("Zip64 archives are not supported");
    if (disk != 0 || cdDisk != 0 || entriesHere != entriesTotal)
        throw ArchiveError("Split (multi-volume) archives are not supported");
    // The directory must end at or before the EOCD, which also keeps the readAt below inside the
    // file; both addends are 32-bit, so the 64-bit sum cannot overflow.
    if (static_cast<std::uint64_t>(cdOffset) + cdSize > eocdPos)
        throw ArchiveError("The archive is damaged (central directory out of range)");

    std::string cd;
    if (!readAt(in, cdOffset, cd, cdSize)) throw ArchiveError("Cannot read the central directory");

    std::vector<ZipEntry> entries;
    entries.reserve(entriesTotal);
    std::size_t pos = 0;
    for (std::uint16_t i = 0; i < entriesTotal; ++i) {
        // Each header must start with its signature and have its 46 fixed bytes inside cd; a count
        // larger than the headers actually present fails here.
        if (pos + kCentralHeaderSize > cd.size() || get32(bytes(cd, pos)) != kCentralHeaderSig)
            throw ArchiveError("The archive is damaged (bad central directory entry)");
        const unsigned char* h = bytes(cd, pos);
        ZipEntry e;
        e.versionMadeBy = get16(h + 4);
        e.flags = get16(h + 8);
        e.method = get16(h + 10);
        e.dosTime = get16(h + 12);
        e.dosDate = get16(h + 14);
        e.crc32 = get32(h + 16);
        e.compressedSize = get32(h + 20);
        e.uncompressedSize = get32(h + 24);
        const std::uint16_t nameLen = get16(h + 28);
        const std::uint16_t extraLen = get16(h + 30);
        const std::uint16_t commentLen = get16(h + 32);
        e.externalAttributes = get32(h + 38);
        e.localHeaderOffset = get32(h + 42);
        // Name, extra field and comment follow the fixed part in that order, and their combined
        // length advances pos to the next header; the comment is skipped, not stored.
        const std::size_t varLen = std::size_t{nameLen} + extraLen + commentLen;
        if (pos + kCentralHeaderSize + varLen > cd.size())
            throw ArchiveError("The archive is damaged (central directory entry too long)");
        if (e.compressedSize == 0xFFFFFFFFu || e.uncompressedSize == 0xFFFFFFFFu ||
            e.localHeaderOffset == 0xFFFFFFFFu)
            throw ArchiveError("Zip64 archives are not supported");
        // raw and extra point into cd, which outlives the entryName call; the entry keeps only the
        // decoded copy.
        const std::string_view raw(cd.data() + pos + kCentralHeaderSize, nameLen);
        const std::string_view extra(cd.data() + pos + kCentralHeaderSize + nameLen, extraLen);
        e.name = entryName(raw, e.flags, extra);
        entries.push_back(std::move(e));
        pos += kCentralHeaderSize + varLen;
    }
    return entries;
}

namespace {

// Deciphers (when @p keys is given), decompresses and checks the @p left bytes at the stream's
// position.
void readPayload(std::istream& in, const ZipEntry& entry, std::uint64_t left, ZipCryptoKeys* keys,
                 const DataSink& sink) {
    // Only deflated entries get an inflater; stored entries, the only other method readEntryData
    // lets through, pass chunks on directly.
    std::unique_ptr<InflateStream> inflater;
    if (entry.method == kMethodDeflated) inflater = std::make_unique<InflateStream>();
    // zlib's crc32 starts from 0 and is continued across chunks by passing the running value back
    // in.
    unsigned long crc = 0;
    std::uint64_t produced = 0;
    std::string chunk;
    std::string plain;
    // Every plain byte is counted and checksummed before the sink sees it, so output larger than
    // the recorded size is stopped at the first chunk that crosses it.
    auto deliver = [&](std::string_view data) {
        produced += data.size();
        if (produced > entry.uncompressedSize)
            throw EntryError(ZipErrorCode::zeCorrupt, "The archive is damaged (entry larger than recorded)");
        crc = crc32Of(data, crc);
        if (!data.empty()) sink(data);
    };
    while (left > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kReadChunk));
        chunk.resize(n);
        in.read(chunk.data(), static_cast<std::streamsize>(n));
        if (in.gcount() != static_cast<std::streamsize>(n))
            throw EntryError(ZipErrorCode::zeCorrupt, "The archive is truncated");
        left -= n;
        // Deciphering comes before inflating and must run strictly in stream order, because the
        // keys change after every byte.
        if (keys) keys->decrypt(chunk.data(), n);
        if (!inflater) {
            deliver(chunk);
            continue;
        }
        plain.clear();
        try {
            // Failures of inflateChunk arrive as runtime_error and are turned into EntryError, so
            // callers get a corrupt-entry code.
            inflater->inflateChunk(chunk, plain);
        } catch (const std::runtime_error& ex) {
            throw EntryError(ZipErrorCode::zeCorrupt, std::string("Damaged compressed data: ") + ex.what());
        }
        deliver(plain);
        // Once the deflate stream has ended, any remaining compressed bytes are not read.
        if (inflater->finished()) break;
    }
    if (inflater && !inflater->finished())
        throw EntryError(ZipErrorCode::zeCorrupt, "Damaged compressed data (unexpected end)");
    // The in-loop check only catches output that is too long; this one catches output that is too
    // short.
    if (produced != entry.uncompressedSize)
        throw EntryError(ZipErrorCode::zeCorrupt,
                         "The archive is damaged (entry size differs from the recorded one)");
    // zlib returns the CRC as unsigned long; only its low 32 bits are compared.
    if (static_cast<std::uint32_t>(crc) != entry.crc32) throw EntryError(ZipErrorCode::zeCrc, "CRC error");
}

} // namespace

// Rejects unsupported encryption and methods before touching the stream, finds the data through
// the local header, checks the password for encrypted entries, then streams the rest through
// readPayload.
void readEntryData(std::istream& in, std::uint64_t fileSize, const ZipEntry& entry,
                   const std::string& password, const DataSink& sink) {
    if ((entry.flags & kFlagStrongEncryption) != 0 || entry.method == kMethodAes)
        throw EntryError(ZipErrorCode::zeUnsupported, "Strong (AES) encryption is not supported");
    if (entry.method != kMethodStored && entry.method != kMethodDeflated)
        throw EntryError(ZipErrorCode::zeUnsupported,
                         "Compression method " + std::to_string(entry.method) + " is not supported");

    std::string header;
    if (!readAt(in, entry.localHeaderOffset, header, kLocalHeaderSize) ||
        get32(bytes(header)) != kLocalHeaderSig)
        throw EntryError(ZipErrorCode::zeCorrupt, "The archive is damaged (bad local header)");
    // Data starts after the 30-byte local header plus the local name and extra lengths at offsets
    // 26 and 28, which can differ from the central header's; e.g. offset 100, name 8 and extra 4
    // put the data at 142.
    const std::uint64_t dataPos = std::uint64_t{entry.localHeaderOffset} + kLocalHeaderSize +
                                  get16(bytes(header, 26)) + get16(bytes(header, 28));
    // For encrypted entries compressedSize includes the 12-byte encryption header, so this range
    // check covers it too.
    if (dataPos + entry.compressedSize > fileSize)
        throw EntryError(ZipErrorCode::zeCorrupt, "The archive is damaged or truncated (data out of range)");

    std::uint64_t left = entry.compressedSize;
    std::optional<ZipCryptoKeys> keys;
    in.clear();
    in.seekg(static_cast<std::streamoff>(dataPos));
    if (entry.isEncrypted()) {
        if (password.empty()) throw EntryError(ZipErrorCode::zeBadPassword, "A password is required");
        if (left < kCryptHeaderSize) throw EntryError(ZipErrorCode::zeCorrupt, "The archive is damaged");
        std::string crypt(kCryptHeaderSize, '\0');
        in.read(crypt.data(), static_cast<std::streamsize>(crypt.size()));
        if (in.gcount() != static_cast<std::streamsize>(crypt.size()))
            throw EntryError(ZipErrorCode::zeCorrupt, "The archive is truncated");
        // The same keys decipher the header and then the payload, so their state after the header
        // is exactly the state the payload needs.
        keys.emplace(password);
        keys->decrypt(crypt.data(), crypt.size());
        // The last header byte repeats the CRC's high byte, or the time's when sizes follow the data.
        const auto check = static_cast<unsigned char>(crypt.back());
        const auto expected = static_cast<unsigned char>(
            (entry.flags & kFlagDataDescriptor) != 0 ? (entry.dosTime >> 8) : (entry.crc32 >> 24));
        if (check != expected) throw EntryError(ZipErrorCode::zeBadPassword, "Wrong password");
        left -= kCryptHeaderSize;
    }

    try {
        // A null pointer tells readPayload that the entry is not enciphered.
        readPayload(in, entry, left, keys ? &*keys : nullptr, sink);
    } catch (const EntryError& ex) {
        // A wrong password passes the one-byte check once in 256 tries and then shows up here.
        if (!keys || (ex.code() != ZipErrorCode::zeCorrupt && ex.code() != ZipErrorCode::zeCrc)) throw;
        // Only corrupt and CRC errors of encrypted entries get the hint appended; every other
        // error is rethrown unchanged.
        throw EntryError(ex.code(), std::string(ex.what()) + " (wrong password or damaged data)");
    }
}

} // namespace qav::archive

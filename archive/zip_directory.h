#pragma once
// Reading a zip archive: the central directory and the data of one entry.

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "archive/zip_entry.h"

namespace qav::archive {

/// Central directory of the archive in @p in (@p fileSize bytes). Throws ArchiveError when the
/// archive is damaged, truncated, split over several disks or uses Zip64.
std::vector<ZipEntry> readCentralDirectory(std::istream& in, std::uint64_t fileSize);

/// Receives the plain bytes of an entry, chunk by chunk.
using DataSink = std::function<void(std::string_view chunk)>;

/// Reads, deciphers and decompresses the data of @p entry, handing it to @p sink, and checks its
/// size and CRC. Throws EntryError (bad password, unsupported method, damaged data, CRC). The
/// sink may have received data before a failure is found.
void readEntryData(std::istream& in, std::uint64_t fileSize, const ZipEntry& entry,
                   const std::string& password, const DataSink& sink);

} // namespace qav::archive

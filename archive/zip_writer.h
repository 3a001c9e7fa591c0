#pragma once
// Writing zip archives, for building the installer's payload: stored or deflated entries,
// optionally enciphered with traditional PKWARE encryption. No Zip64 (archives under 4 GiB).

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

namespace qav::archive {

struct ZipWriterOptions {
    std::string password;   ///< empty: entries are not enciphered
    int level = 6;          ///< zlib level 1-9; 0 stores every entry
    bool checkNames = true; ///< refuse absolute names and ".." segments (off only to build test archives)
};

class ZipWriter {
public:
    /// Starts an archive that replaces @p path when close() succeeds.
    explicit ZipWriter(std::filesystem::path path, ZipWriterOptions options = {});
    /// Discards an archive that was not closed.
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    /// Adds an entry holding @p data; @p mode gives the Unix permissions.
    void addBuffer(const std::string& name, std::string_view data, std::uint32_t mode = 0644,
                   std::time_t modified = std::time(nullptr));
    /// Adds a file from disk (a symbolic link is followed) under entry @p name.
    void addFile(const std::filesystem::path& source, const std::string& name);
    /// Adds a folder entry ("name/").
    void addDirectory(const std::string& name, std::uint32_t mode = 0755,
                      std::time_t modified = std::time(nullptr));
    /// Adds the content of folder @p source below @p prefix ("" puts it at the root; otherwise a
    /// folder entry for @p prefix comes first), in name order. Links to files are followed,
    /// links to folders are not entered; other special files are skipped.
    void addTree(const std::filesystem::path& source, const std::string& prefix);
    /// Writes the central directory and moves the archive into place.
    void close();

    std::size_t entryCount() const { return m_names.size(); }

private:
    void addEntry(const std::string& name, std::string_view data, std::uint32_t externalAttributes,
                  std::time_t modified, bool directory);
    void write(std::string_view bytes);

    std::filesystem::path m_path;
    std::filesystem::path m_tempPath;
    ZipWriterOptions m_options;
    std::ofstream m_out;
    std::uint64_t m_offset = 0;
    std::string m_centralDirectory;
    std::set<std::string> m_names;
    bool m_closed = false;
};

} // namespace qav::archive

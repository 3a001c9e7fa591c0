#pragma once
// Temporary folders and small file helpers for the archive tests.

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace qav::archive::test {

/// Whether extracted files carry the modes stored in the archive (Windows files have none).
#ifdef _WIN32
inline constexpr bool kFileModes = false;
#else
inline constexpr bool kFileModes = true;
#endif

/// A folder under the temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() : m_folder("qav-zip-test-") {}
    const std::filesystem::path& path() const { return m_folder.path(); }
    std::filesystem::path operator/(const std::string& rel) const { return m_folder.path() / rel; }

private:
    qav::test::TempFolder m_folder;
};

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& data) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
}

inline std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(gen() & 0xFFu);
    return s;
}

inline std::filesystem::path u8path(const std::string& s) {
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

} // namespace qav::archive::test

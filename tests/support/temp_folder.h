#pragma once
// Private temporary folders and file names for tests, on every system.

#include <filesystem>
#include <string>

namespace qav::test {

/// A name under the temporary folder that nothing used a moment ago (random; nothing is created).
std::filesystem::path uniqueTempPath(const std::string& prefix);

/// Whether this system lets a test plant symbolic links (Windows builds of the C++ runtime do not).
bool symlinksAvailable();

/// A private folder under the temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "qav-test-");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

} // namespace qav::test

#pragma once
// The folders of a directory of data-file test cases (such as tests/compare/cases/<name>/),
// sorted by name, for the drivers that run one test per folder.

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace qav::test {

inline std::vector<std::string> caseFolderNames(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace qav::test

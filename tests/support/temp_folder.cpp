/*
 * Makes random names under the system temporary folder and turns them into owner-only folders that
 * are deleted recursively when their owner goes. The symbolic-link probe uses one such folder once
 * per process and keeps the answer.
 */
#include "tests/support/temp_folder.h"

#include <random>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace qav::test {

fs::path uniqueTempPath(const std::string& prefix) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device rd;
    const fs::path dir = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 12; ++i)
            name += kDigits[rd() % (sizeof kDigits - 1)];
        fs::path p = dir / name;
        std::error_code ec;
        // A name whose existence check itself fails is skipped like a taken one.
        if (!fs::exists(p, ec) && !ec) return p;
    }
    throw std::runtime_error("no free temporary name under " + dir.string());
}

bool symlinksAvailable() {
    static const bool available = [] {
        TempFolder probe("qav-link-probe-");
        std::error_code ec;
        // The link target need not exist; only whether a link can be made is tested.
        fs::create_symlink(probe.path() / "target", probe.path() / "link", ec);
        return !ec;
    }();
    return available;
}

TempFolder::TempFolder(const std::string& prefix) {
    // create_directory reports false when the name was taken in the meantime: try another.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = uniqueTempPath(prefix);
        if (fs::create_directory(p)) {
            // replace sets exactly the owner's read, write and search bits (0700) and clears the
            // rest.
            fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace);
            m_path = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
    fs::remove_all(m_path, ec);
}

} // namespace qav::test

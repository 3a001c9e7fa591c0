/*
 * Holds folder helpers that work on UTF-8 path strings. They trim a typed folder and end it with
 * the delimiter, and they create a folder together with its missing parents, recursing from the
 * root down. They also build temporary names that differ at each call from a shared, mutex-guarded
 * generator. Conversion to and from std::filesystem::path goes through u8string, so the bytes are
 * always read as UTF-8.
 */
#include "installer/folders.h"

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <mutex>
#include <random>
#include <system_error>

namespace qav::installer {

namespace {

// Anything up to and including the space counts as blank, so tabs, newlines and spaces are
// trimmed. Bytes from 0x80 up are kept.
bool isBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

bool isDelim(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

/// True when nothing is left to create: an empty path, the root, or (on Windows) a bare drive.
bool isTopLevel(const std::string& path) {
    if (path.empty()) return true;
#ifdef _WIN32
    if (path.size() == 2 && path[1] == ':') return true;
#endif
    return false;
}

bool folderExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(Utf8Path(path), ec);
}

} // namespace

std::string UniqueFileName(const std::string& name) {
    // The generator is seeded once, on the first call, from random_device and the steady clock.
    // The mutex serialises the draws when several threads call this at once.
    static std::mt19937_64 generator = [] {
        std::random_device device;
        const auto now =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        std::seed_seq seed{device(), device(), static_cast<unsigned>(now), static_cast<unsigned>(now >> 32)};
        return std::mt19937_64(seed);
    }();
    static std::mutex mutex;
    std::uint64_t value = 0;
    {
        std::lock_guard lock(mutex);
        value = generator();
    }
    char part[24];
    // The value is zero-padded to 16 hex digits, which gives 17 characters plus the terminator
    // inside the 24-byte buffer.
    std::snprintf(part, sizeof part, "-%016llx", static_cast<unsigned long long>(value));
    const auto dot = name.rfind('.');
    // A name with no dot, or only a leading one such as ".env", gets the part at its end, giving
    // ".env-<hex>".
    if (dot == std::string::npos || dot == 0) return name + part;
    return name.substr(0, dot) + part + name.substr(dot);
}

std::string NormalizeFolder(const std::string& text, char delim) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isBlankOrControl(text[first]))
        ++first;
    while (last > first && isBlankOrControl(text[last - 1]))
        --last;
    std::string result = text.substr(first, last - first);
    // Empty or all-blank input stays empty with no delimiter added. "  C:\QAV " becomes "C:\QAV\".
    if (!result.empty() && result.back() != delim) result += delim;
    return result;
}

bool ForceFolder(const std::string& path) {
    // An empty path skips the existence check and falls through to the top-level test below.
    if (!path.empty() && folderExists(path)) return true;

    // All trailing delimiters go, so that "a//" and "a/" both name "a"; the root keeps its own.
    std::string folder = path;
    while (folder.size() > 1 && isDelim(folder.back()))
        folder.pop_back();
    // The root, a bare drive and an empty path have nothing to create, so they count as present.
    if (isTopLevel(folder) || (folder.size() == 1 && isDelim(folder[0]))) return true;

    // The parent part: everything up to and including the last delimiter (or a drive's colon).
    std::size_t cut = folder.size();
    // For "C:\a\b" on Windows, cut stops after the last backslash and parent becomes "C:\a\". The
    // recursive call then strips that delimiter and handles "C:\a".
    while (cut > 0 && !isDelim(folder[cut - 1])
#ifdef _WIN32
           && folder[cut - 1] != ':'
#endif
    )
        --cut;
    std::string parent = folder.substr(0, cut);
    if (parent.size() == folder.size()) return true;
    // Parents are made first, so a failure anywhere higher up stops here before this folder is
    // tried.
    if (!parent.empty() && !ForceFolder(parent)) return false;

    std::error_code ec;
    std::filesystem::create_directory(Utf8Path(folder), ec);
    // create_directory reports no error when the directory already exists, so a folder made
    // meanwhile by someone else still counts. The final check confirms that a directory stands
    // there.
    return !ec && folderExists(folder);
}

std::filesystem::path Utf8Path(const std::string& text) {
    // The bytes go into the u8string unchanged, so on Windows the path is decoded as UTF-8 and not
    // in the ANSI code page.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace qav::installer

/*
 * Provides the installer's shell services on POSIX desktops: the temporary folder, XDG-based
 * special folders, .desktop launcher files, the program's own path and exclusive creation of new
 * files. Special folders come from their environment variable, then user-dirs.dirs, then defaults
 * below the home folder. The home folder comes from HOME or the password database. CreateShortcut
 * chooses a place from a folder code or an explicit folder, then writes text from
 * DesktopEntryText, whose values pass through execArgument and then entryValue.
 */
#include "platform/posix/system/posix_shell.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "installer/folders.h"
#include "platform/posix/common/unique_fd.h"

namespace qav::platform {

using installer::TSpecialFolder;

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string homeFolder() {
    // HOME wins over the password database; an empty result means neither gave a home.
    std::string home = environment("HOME");
    if (!home.empty()) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

std::string withoutTrailingSlash(std::string path) {
    // "/home/a//" becomes "/home/a", while "/" stays "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

/// A base folder from its environment variable (absolute paths only, as the XDG rules say),
/// else the default below the home folder.
std::string xdgBase(const char* variable, const char* defaultBelowHome) {
    std::string value = environment(variable);
    // A relative value is ignored, as the XDG rules require.
    if (!value.empty() && value.front() == '/') return withoutTrailingSlash(value);
    const std::string home = homeFolder();
    // Without a home folder the result is empty, and callers treat empty as unavailable.
    return home.empty() ? std::string() : home + "/" + defaultBelowHome;
}

/// A user folder: its environment variable, its line in user-dirs.dirs (`NAME="$HOME/Folder"`),
/// else the default below the home folder.
std::string xdgUserDir(const char* variable, const char* defaultBelowHome) {
    std::string value = environment(variable);
    // The environment variable is used as given, even when relative.
    if (!value.empty()) return withoutTrailingSlash(value);
    const std::string home = homeFolder();
    std::ifstream dirs(xdgBase("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    const std::string prefix = std::string(variable) + "=\"";
    for (std::string line; std::getline(dirs, line);) {
        // The prefix ends in the opening quote, so the extra character guarantees a separate
        // closing quote. XDG_DESKTOP_DIR="$HOME/Desk" gives home + "/Desk".
        if (line.compare(0, prefix.size(), prefix) != 0 || line.size() < prefix.size() + 1 ||
            line.back() != '"')
            continue;
        std::string path = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        if (path.compare(0, 5, "$HOME") == 0)
            path = home + path.substr(5);
        else if (path.empty() || path.front() != '/')
            continue;
        return withoutTrailingSlash(path);
    }
    return home.empty() ? std::string() : home + "/" + defaultBelowHome;
}

/// A string value of a desktop entry: backslash and control characters escaped.
std::string entryValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            // Escapes follow the desktop entry string rules: a backslash and the control
            // characters become two-character sequences.
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

/// The program of an Exec key: quoted as one argument, field codes escaped.
std::string execArgument(const std::string& path) {
    std::string quoted = "\"";
    for (char c : path) {
        // Two levels of escaping: execArgument then entryValue turn /opt/a$b into "/opt/a\\$b" in
        // the file, and a % becomes %% so it is not read as a field code.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

/// A caption as a file name: path separators would put the file elsewhere.
std::string fileNameFromCaption(std::string caption) {
    for (char& c : caption)
        if (c == '/') c = '-';
    return caption;
}

} // namespace

std::string TPosixShell::GetTempFolder() {
    std::string folder = environment("TMPDIR");
    if (folder.empty()) folder = "/tmp";
    return installer::NormalizeFolder(folder);
}

std::string TPosixShell::SpecialFolderPath(int code) {
    switch (static_cast<TSpecialFolder>(code)) {
    case TSpecialFolder::sfDesktop:
        return xdgUserDir("XDG_DESKTOP_DIR", "Desktop");
    case TSpecialFolder::sfPersonal:
        return xdgUserDir("XDG_DOCUMENTS_DIR", "Documents");
    case TSpecialFolder::sfAppData:
        return xdgBase("XDG_CONFIG_HOME", ".config");
    case TSpecialFolder::sfLocalAppData:
        return xdgBase("XDG_DATA_HOME", ".local/share");
    case TSpecialFolder::sfPrograms: {
        const std::string data = xdgBase("XDG_DATA_HOME", ".local/share");
        return data.empty() ? data : data + "/applications";
    }
    case TSpecialFolder::sfProfile:
        return withoutTrailingSlash(homeFolder());
    }
    return {};
}

std::string DesktopEntryText(const std::string& target, const std::string& caption,
                             const std::string& workingFolder) {
    // The Name value is the caption, and Path sets the launcher's working folder.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=" +
           entryValue(caption) + "\nExec=" + entryValue(execArgument(target)) +
           "\nPath=" + entryValue(workingFolder) + "\nTerminal=false\n";
}

bool TPosixShell::CreateShortcut(const std::string& target, const std::string& caption,
                                 const std::string& folder, int code) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path targetPath = installer::Utf8Path(target);
    // Only an existing non-directory can be a launcher target.
    if (!fs::exists(targetPath, ec) || fs::is_directory(targetPath, ec)) return false;

    const std::string name =
        fileNameFromCaption(caption.empty() ? installer::PathToUtf8(targetPath.stem()) : caption);
    // No folder and no code falls back to special-folder code 0. Any other negative code uses the
    // explicit folder, which must already exist.
    if (folder.empty() && code == -1) code = 0;
    std::string place;
    if (code >= 0) {
        place = SpecialFolderPath(code);
        if (place.empty()) return false;
    } else {
        place = withoutTrailingSlash(folder);
        if (!fs::is_directory(installer::Utf8Path(place), ec)) return false;
    }
    const std::string linkFile = place + "/" + name + ".desktop";
    const std::string workingFolder =
        installer::NormalizeFolder(installer::PathToUtf8(targetPath.parent_path()));

    const std::string text = DesktopEntryText(target, caption.empty() ? name : caption, workingFolder);
    {
        // An existing launcher of the same name is overwritten.
        std::ofstream file(installer::Utf8Path(linkFile), std::ios::binary | std::ios::trunc);
        if (!file) return false;
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        file.flush();
        if (!file) return false;
    }
    ::chmod(linkFile.c_str(), 0755);
    return true;
}

std::string TPosixShell::ExecutablePath() {
    std::error_code ec;
    // The error_code overload returns an empty path when the link cannot be read.
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

void TPosixShell::WriteNewFile(const std::string& path, std::string_view data) {
    // Created here and now: never an existing file or a link planted there.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) throw std::system_error(errno, std::generic_category(), "Cannot write " + path);
    int error = 0;
    std::size_t written = 0;
    // Loops because write may store only part of the data; an interrupted write is retried.
    while (written < data.size()) {
        const ssize_t n = ::write(fd.get(), data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // A close error is reported only when no write error came first.
    if (::close(fd.release()) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(path.c_str());
        throw std::system_error(error, std::generic_category(), "Cannot write " + path);
    }
}

} // namespace qav::platform

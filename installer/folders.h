#pragma once

// Small folder helpers of the installer. Paths are UTF-8 strings.

#include <filesystem>
#include <string>

namespace qav::installer {

/// The platform's path delimiter.
#ifdef _WIN32
inline constexpr char kPathDelim = '\\';
#else
inline constexpr char kPathDelim = '/';
#endif

/// The text trimmed of leading and trailing blanks and control characters, with `delim` appended
/// when it is not empty and does not already end with it.
std::string NormalizeFolder(const std::string& text, char delim = kPathDelim);

/// True when the folder exists or was created together with all its missing parents.
bool ForceFolder(const std::string& path);

/// `name` with a part of its own before the extension ("QAV12D.ZIP" -> "QAV12D-1a2b3c4d5e6f7a8b.ZIP"),
/// different at each call, so that two runs never share a temporary file.
std::string UniqueFileName(const std::string& name);

/// A filesystem path from UTF-8 text, and back.
std::filesystem::path Utf8Path(const std::string& text);
std::string PathToUtf8(const std::filesystem::path& path);

} // namespace qav::installer

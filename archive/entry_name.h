#pragma once
// Entry names: code page conversion, separators, and the check that keeps extraction inside
// the base folder.

#include <string>
#include <string_view>

namespace qav::archive {

/// Converts a name in the OEM code page 437 (the zip default) to UTF-8.
std::string cp437ToUtf8(std::string_view raw);

/// Turns "\" into "/" (archives made on Windows sometimes use it).
std::string normalizeSeparators(std::string_view name);

/// Whether @p name (normalised separators) may be written below a base folder: not empty, not
/// absolute ("/x", "\\x", "C:x"), no "." or ".." segment, no NUL byte.
bool isSafeEntryName(std::string_view name);

} // namespace qav::archive

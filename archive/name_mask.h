#pragma once
// File masks of the extraction: "*" and "?" wildcards, case-insensitive, several masks
// separated by ";".

#include <string_view>

namespace qav::archive {

/// Whether entry @p name ("/" separators) matches one of the masks in @p masks. A mask without
/// a folder part is matched against the last segment of the name, a mask with one against the
/// whole name. As on Windows, "*.*" also takes names without a dot ("bin/initdb"). An empty
/// mask list matches every name.
bool matchesMask(std::string_view name, std::string_view masks);

} // namespace qav::archive

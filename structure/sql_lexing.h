#pragma once
// Lexical helpers shared by the statement splitter, the named-parameter binder and the escaping
// of generated statements: all must skip the same quoted texts and comments, or a ";" or ":x"
// inside a literal would be misread.

#include <cstddef>
#include <string_view>

namespace qav::structure {

/// True for bytes that may continue an unquoted identifier (ASCII letters, digits, "_", "$"
/// and every byte of a multi-byte UTF-8 character).
bool isIdentChar(char c);

/// True for bytes that may start an unquoted identifier.
bool isIdentStart(char c);

/// When a quoted text or comment starts at @p pos, returns the position just past its end (the
/// end of @p sql when it is not closed); otherwise returns @p pos. Handles '' strings (with
/// E'' backslash escapes), "" identifiers, $$ and $tag$ dollar quotes, "--" line comments and
/// nested block comments.
std::size_t skipQuotedOrComment(std::string_view sql, std::size_t pos);

} // namespace qav::structure

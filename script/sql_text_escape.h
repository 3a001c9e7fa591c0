#pragma once
// Rewrites the literals and quoted names of generated statement text so that none holds a raw
// control character. Texts the server printed (defaults, checks, view bodies ...) keep their
// line breaks inside literals; a script saved as CR LF lines, or cut into lines and joined
// again, would change those bytes.

#include <string>
#include <string_view>

namespace qav::script {

/// @p sql with every control character inside a literal or quoted name written as an escape:
/// '...' with control characters becomes E'...', "..." becomes U&"...", an E'' string or a U&
/// form gets escapes in place, a dollar-quoted text with control characters becomes E'...'.
/// Text outside literals (line breaks between words, comments) is left as it is.
std::string EscapeControlCharsInQuotes(std::string_view sql);

/// True when some literal or quoted name of @p sql holds a raw control character.
bool HasControlCharsInQuotes(std::string_view sql);

} // namespace qav::script

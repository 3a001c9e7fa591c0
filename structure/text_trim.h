#pragma once
// The one trim of the code base: blanks, line breaks and other control characters at both ends.

#include <string>
#include <string_view>

namespace qav::structure {

/// @p text without the characters of code 32 or less at either end.
inline std::string trimmedText(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return std::string(text.substr(b, e - b));
}

} // namespace qav::structure

#pragma once

// Text at the Win32 boundary: UTF-8 inside the program, UTF-16 for the wide-character API.

#include <string>
#include <string_view>

namespace qav::platform::win32 {

/// UTF-16 of a UTF-8 text; invalid sequences become U+FFFD.
std::wstring Widen(std::string_view utf8);

/// UTF-8 of a UTF-16 text; lone surrogates become U+FFFD.
std::string Narrow(std::wstring_view utf16);

/// UTF-8 of bytes in the system's ANSI code page (console output of older programs).
std::string AnsiToUtf8(std::string_view ansi);

/// UTF-8 of bytes in the given code page.
std::string CodePageToUtf8(std::string_view bytes, unsigned codePage);

} // namespace qav::platform::win32

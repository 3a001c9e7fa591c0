/*
 * Converts text between UTF-8 and UTF-16, and from any code page to UTF-8 by way of UTF-16. Each
 * conversion makes two API calls: one to measure, one to fill.
 */
#include "platform/win32/common/win_text.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

namespace qav::platform::win32 {

namespace {

int checkedLength(std::size_t size) {
    // The conversion calls take an int length, so longer input throws instead of being cut.
    if (size > static_cast<std::size_t>(INT_MAX))
        throw std::length_error("Text too long for the Windows API");
    return static_cast<int>(size);
}

std::wstring toWide(std::string_view bytes, unsigned codePage) {
    if (bytes.empty()) return {};
    const int length = checkedLength(bytes.size());
    // The first call, with no output buffer, returns the count of UTF-16 units needed; a failure
    // there gives an empty result rather than an exception.
    const int needed = ::MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring out(static_cast<std::size_t>(needed), L'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), length, out.data(), needed);
    return out;
}

} // namespace

std::wstring Widen(std::string_view utf8) {
    return toWide(utf8, CP_UTF8);
}

std::string Narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int length = checkedLength(utf16.size());
    const int needed = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string out(static_cast<std::size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, out.data(), needed, nullptr, nullptr);
    return out;
}

std::string CodePageToUtf8(std::string_view bytes, unsigned codePage) {
    // There is no direct path between code pages, so UTF-16 sits in between.
    return Narrow(toWide(bytes, codePage));
}

std::string AnsiToUtf8(std::string_view ansi) {
    return CodePageToUtf8(ansi, CP_ACP);
}

} // namespace qav::platform::win32

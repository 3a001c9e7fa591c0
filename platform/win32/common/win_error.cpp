/*
 * Turns Win32 error codes into text and exceptions: the system message is fetched as UTF-16,
 * trimmed, narrowed to UTF-8 and prefixed with the caller's context in Win32Error.
 */
#include "platform/win32/common/win_error.h"

#include <windows.h>

#include "platform/win32/common/win_text.h"

namespace qav::platform::win32 {

std::string SystemErrorText(std::uint32_t code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                              FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // The system allocates the buffer, so it is freed with LocalFree whether or not any text came
    // back.
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
    if (buffer != nullptr) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    if (text.empty()) return "error " + std::to_string(code);
    return Narrow(text);
}

Win32Error::Win32Error(const std::string& context, std::uint32_t code)
    : std::runtime_error(context + ": " + SystemErrorText(code)), m_code(code) {}

void ThrowLastError(const std::string& context) {
    // Reads the last error at once, so it must be called straight after the failing call.
    throw Win32Error(context, ::GetLastError());
}

} // namespace qav::platform::win32

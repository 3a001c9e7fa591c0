#pragma once

// Errors of the Win32 API as exceptions that carry the system's error code and message.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace qav::platform::win32 {

/// The system's message for an error code, without its trailing line break; "error N" when the
/// system has none.
std::string SystemErrorText(std::uint32_t code);

/// A failed Win32 call: `what` is "<context>: <system message>", `code` the system's code.
class Win32Error : public std::runtime_error {
public:
    Win32Error(const std::string& context, std::uint32_t code);
    std::uint32_t code() const { return m_code; }

private:
    std::uint32_t m_code;
};

/// Throws Win32Error for the calling thread's last error.
[[noreturn]] void ThrowLastError(const std::string& context);

} // namespace qav::platform::win32

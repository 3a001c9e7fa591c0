#pragma once

#include <string>

#include "installer/platform_api.h"

namespace qav::platform::win32 {

/// Finds and ends processes by executable file name through the tool-help process snapshot.
/// The file name part of the given path is taken after the last backslash or slash.
class TWin32Processes final : public installer::IProcesses {
public:
    std::uint32_t FindProcessByExeName(const std::string& exePath) override;

    /// Terminates the first match at once (exit code 0) and waits up to 5 seconds for it to be
    /// gone, so that its executable can be replaced right after.
    bool KillProcessByExeName(const std::string& exePath) override;
};

} // namespace qav::platform::win32

#pragma once

#include <string>

#include "installer/platform_api.h"

namespace qav::platform::win32 {

/// The Windows version as the kernel records it (RtlGetVersion: GetVersionEx reports 6.2 to a
/// program without a matching manifest), the edition name from the registry, and whether the
/// system (not this process) is 64-bit.
class TWin32VersionInfo final : public installer::IVersionInfo {
public:
    /// The registry's ProductName ("Windows 10 Pro"); Windows 11 still records "Windows 10"
    /// there, so from build 22000 on the name says 11. "Windows" when the name cannot be read.
    std::string SystemName() override;
    int MajorVersion() override;
    bool Is64Bit() override;
    /// Windows 10 or later.
    bool MeetsMinimumVersion() override;
};

/// The edition name `productName` corrected for Windows 11, which keeps "Windows 10" in its
/// ProductName; `build` is the kernel's build number.
std::string WindowsEditionName(const std::string& productName, unsigned long build);

} // namespace qav::platform::win32

#pragma once

#include <string>

#include "installer/platform_api.h"

namespace qav::platform {

/// The system's name from os-release (PRETTY_NAME, else NAME and VERSION), else the kernel's
/// name and release; 64-bit from the machine the kernel reports. Every version of Linux is
/// supported, so the installer's check reduces to the 64-bit test.
class TPosixVersionInfo final : public installer::IVersionInfo {
public:
    explicit TPosixVersionInfo(std::string osReleasePath = "/etc/os-release");

    std::string SystemName() override;
    int MajorVersion() override;
    bool Is64Bit() override;
    bool MeetsMinimumVersion() override { return true; }

private:
    std::string m_osReleasePath;
};

/// True for the machine names of 64-bit kernels ("x86_64", "aarch64", "s390x", ...).
bool IsMachine64Bit(const std::string& machine);

} // namespace qav::platform

#pragma once

#include <string>

#include "installer/platform_api.h"

namespace qav::platform {

/// Finds and ends processes by executable file name through /proc. A process's executable is
/// read from its `exe` link (the " (deleted)" mark of a replaced file is ignored), else from the
/// first word of its command line. The running program itself is never a match.
class TPosixProcesses final : public installer::IProcesses {
public:
    /// `procRoot` is the proc file system's mount point.
    explicit TPosixProcesses(std::string procRoot = "/proc");

    std::uint32_t FindProcessByExeName(const std::string& exePath) override;

    /// Kills the first match at once (SIGKILL) and waits up to 5 seconds for it to be gone, so
    /// that its executable can be replaced right after.
    bool KillProcessByExeName(const std::string& exePath) override;

private:
    std::string executableName(const std::string& pidFolder) const;
    bool hasEnded(std::uint32_t pid) const;

    std::string m_procRoot;
};

} // namespace qav::platform

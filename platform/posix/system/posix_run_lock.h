#pragma once

// The installers' common lock on POSIX: an exclusive flock on a file in the temporary folder.

#include <string>

#include "installer/platform_api.h"
#include "platform/posix/common/unique_fd.h"

namespace qav::platform {

/// The name of the lock file in the temporary folder.
inline constexpr const char* kRunLockFileName = "QAV12Setup.lock";

class TPosixRunLock final : public installer::IRunLock {
public:
    /// Opens (creating it when missing) `tempFolder` + "QAV12Setup.lock" and locks it without
    /// waiting. The lock ends with the process, so a crashed installer leaves none behind.
    bool TryAcquire(const std::string& tempFolder) override;
    void Release() override;

private:
    UniqueFd m_fd;
};

} // namespace qav::platform

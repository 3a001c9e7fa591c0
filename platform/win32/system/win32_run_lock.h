#pragma once

// The installers' common lock on Windows: a named mutex in the session's namespace.

#include <string>

#include "installer/platform_api.h"
#include "platform/win32/common/win_handle.h"

namespace qav::platform::win32 {

/// The name of the installers' mutex.
inline constexpr const wchar_t* kRunLockMutexName = L"Local\\QAV12SetupRunLock";

class TWin32RunLock final : public installer::IRunLock {
public:
    /// Creates or opens the mutex and takes it without waiting. `tempFolder` is not used. The
    /// mutex ends with the process, so a crashed installer leaves none behind (a mutex abandoned
    /// by its holder is free to take).
    bool TryAcquire(const std::string& tempFolder) override;
    void Release() override;

private:
    UniqueHandle m_mutex;
};

} // namespace qav::platform::win32

#include "platform/win32/system/win32_run_lock.h"

#include "platform/win32/common/win_error.h"

namespace qav::platform::win32 {

bool TWin32RunLock::TryAcquire(const std::string& /*tempFolder*/) {
    if (m_mutex) return true;
    UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, kRunLockMutexName));
    if (!mutex) ThrowLastError("Cannot create the installer's run lock");
    // Another installer made the mutex, or holds it: either way it runs.
    if (::GetLastError() == ERROR_ALREADY_EXISTS) return false;
    const DWORD wait = ::WaitForSingleObject(mutex.get(), 0);
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) return false;
    m_mutex = std::move(mutex);
    return true;
}

void TWin32RunLock::Release() {
    if (!m_mutex) return;
    ::ReleaseMutex(m_mutex.get());
    m_mutex.reset();
}

} // namespace qav::platform::win32

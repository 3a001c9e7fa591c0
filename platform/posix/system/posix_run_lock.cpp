/*
 * Holds one exclusive, non-blocking flock on a lock file in the temporary folder. The open
 * descriptor in m_fd is the lock: closing it, through Release or destruction, frees it.
 */
#include "platform/posix/system/posix_run_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <system_error>

namespace qav::platform {

bool TPosixRunLock::TryAcquire(const std::string& tempFolder) {
    // Already held: the lock is not opened again.
    if (m_fd) return true;
    std::string path = tempFolder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += kRunLockFileName;
    // Never through a link: the temporary folder may be shared with other accounts.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) throw std::system_error(errno, std::generic_category(), "Cannot open " + path);
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // Another process holds the lock; the descriptor closes as fd leaves scope.
        if (errno == EWOULDBLOCK) return false;
        throw std::system_error(errno, std::generic_category(), "Cannot lock " + path);
    }
    m_fd = std::move(fd);
    return true;
}

void TPosixRunLock::Release() {
    m_fd.reset();
}

} // namespace qav::platform

// The installers' common lock file: one holder at a time, free again once released.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/posix/system/posix_run_lock.h"
#include "tests/support/temp_folder.h"

namespace qav::platform {
namespace {

namespace fs = std::filesystem;

TEST(PosixRunLock, OneHolderAtATime) {
    test::TempFolder tmp;
    const std::string folder = tmp.path().string() + "/";
    TPosixRunLock first;
    TPosixRunLock second;
    ASSERT_TRUE(first.TryAcquire(folder));
    EXPECT_TRUE(first.TryAcquire(folder)); // held already
    EXPECT_FALSE(second.TryAcquire(folder));
    EXPECT_FALSE(second.TryAcquire(tmp.path().string())); // the same file without the delimiter
    first.Release();
    EXPECT_TRUE(second.TryAcquire(folder));

    struct stat st {};
    ASSERT_EQ(::stat((tmp.path() / kRunLockFileName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(PosixRunLock, ALinkInPlaceOfTheLockFileIsNotFollowed) {
    test::TempFolder tmp;
    fs::create_symlink(tmp.path() / "elsewhere", tmp.path() / kRunLockFileName);
    TPosixRunLock lock;
    EXPECT_THROW(lock.TryAcquire(tmp.path().string()), std::system_error);
    EXPECT_FALSE(fs::exists(tmp.path() / "elsewhere"));
}

} // namespace
} // namespace qav::platform
